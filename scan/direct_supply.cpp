/*
 * DirectFile serves one file at a time on the calling thread: a read handle for a loose image that
 * every readLoose closes, and an archive source kept until closeArchive or reset.
 */
#include "scan/file_supply.h"

namespace zarn {

void DirectFile::reset(const std::string& name) {
  closeLoose();
  closeArchive();
  name_ = name;
}

bool DirectFile::openLoose() {
  closeLoose();
  handle_ = disk_.openForRead(name_);
  return handle_ >= 0;
}

LooseRead DirectFile::readLoose(ImageBuffer& buffer, uint64_t length) {
  LooseRead r;
  // Without an open handle or a buffer, got stays 0 and crc stays empty; the handle is closed
  // either way.
  if (handle_ >= 0 && buffer.data) r.got = disk_.readUpTo(handle_, buffer.data.get(), length);
  closeLoose();
  return r;
}

void DirectFile::closeLoose() {
  if (handle_ >= 0) disk_.closeRead(handle_);
  handle_ = -1;
}

ByteSource* DirectFile::openArchive(SourceFailure& failure) {
  archive_ = disk_.openSource(name_);
  failure = archive_.failure;
  return archive_.source.get();
}

}  // namespace zarn
