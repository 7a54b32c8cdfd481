// Where the intake hands each image on: image processing
// (scan/processor.h), or a test's recorder.
#pragma once

#include "base/image.h"

namespace zarn {

class ImageSink {
 public:
  virtual ~ImageSink() = default;
  virtual void process(Image& image) = 0;
};

}  // namespace zarn
