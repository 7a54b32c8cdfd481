// Logiqx XML through expat, a streaming parser: what it holds at once is
// the token it is reading, so a huge or hostile file cannot make it hold
// the document. Its memory goes through an allocator with a budget
// (DatLimits::maxXmlMemory); external entities are never loaded (no
// handler for them is set, and their declarations are refused); expat's
// protection against entity amplification stays on.
#include <expat.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dat/dat.h"

namespace zarn {

namespace {

// expat's memory functions take no context: the budget of the parser that
// is working on this thread stands here while it works.
struct Budget {
  // The budget's limit is set from DatLimits::maxXmlMemory; `used` is the sum of the sizes of the
  // blocks handed out and not yet freed under it, and the checks below keep it at or under
  // `limit`.
  size_t limit = 0;
  size_t used = 0;
};
// Null outside an InBudget scope. Then budgetMalloc and budgetRealloc refuse every request, so
// expat can allocate only inside a call that put a budget in force.
thread_local Budget* currentBudget = nullptr;

// Every block carries its size in front of it.
constexpr size_t kHead = alignof(std::max_align_t);

// Refuses when the request exceeds what is left, written as `limit - used` so that adding to
// `used` cannot overflow. Example: limit 1048576, used 1048000, a request of 600 against 576 left
// gives null, which expat reports as XML_ERROR_NO_MEMORY.
void* budgetMalloc(size_t size) {
  Budget* b = currentBudget;
  if (!b || size > b->limit - b->used) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHead));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  b->used += size;
  return block + kHead;
}

// `used` is lowered by the stored size, clamped at zero so it cannot wrap. With no budget in force
// the block is still freed but not uncounted.
void budgetFree(void* p) {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - kHead;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  if (Budget* b = currentBudget) b->used -= size < b->used ? size : b->used;
  std::free(block);
}

// Only growth is charged against the budget; shrinking is always allowed. Example: old 100, new
// 300, used 900, limit 1000: the extra 200 exceeds the 100 left, so null is returned before
// realloc is called and the old block stays valid.
void* budgetRealloc(void* p, size_t size) {
  if (!p) return budgetMalloc(size);
  Budget* b = currentBudget;
  auto* block = static_cast<unsigned char*>(p) - kHead;
  size_t old;
  std::memcpy(&old, block, sizeof old);
  if (!b || (size > old && size - old > b->limit - b->used)) return nullptr;
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHead));
  if (!grown) return nullptr;
  std::memcpy(grown, &size, sizeof size);
  // Takes the old size back out (clamped like budgetFree) and charges the new size, so `used`
  // tracks the block after realloc moved or resized it.
  b->used = b->used - (old < b->used ? old : b->used) + size;
  return grown + kHead;
}

// The initialisers follow the struct's field order: malloc, realloc, free.
const XML_Memory_Handling_Suite kBudgetSuite = {budgetMalloc, budgetRealloc, budgetFree};

// Puts the parser's budget in force for the length of one call into expat.
class InBudget {
 public:
  // Saves the budget already in force and puts it back in the destructor, so scopes can nest and
  // an early return still restores it.
  explicit InBudget(Budget& b) : previous_(currentBudget) { currentBudget = &b; }
  ~InBudget() { currentBudget = previous_; }

 private:
  Budget* previous_;
};

// Names the element whose character data is being gathered into text_. None means text is ignored.
enum class Field { None, HeaderName, HeaderDescription, HeaderVersion, HeaderAuthor, HeaderHomepage, HeaderUrl,
                   HeaderComment, GameDescription, GameComment };

class LogiqxParser : public DatParser {
 public:
  // The parser is created inside InBudget because creating it already allocates through
  // kBudgetSuite. If creation fails, parser_ stays null and error_ holds the reason.
  LogiqxParser(DatSink& sink, const DatLimits& limits) : sink_(sink), limits_(limits) {
    budget_.limit = limits.maxXmlMemory;
    InBudget in(budget_);
    parser_ = XML_ParserCreate_MM(nullptr, &kBudgetSuite, nullptr);
    if (!parser_) {
      error_.expected = "memory for the XML reader";
      return;
    }
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, onStart, onEnd);
    XML_SetCharacterDataHandler(parser_, onText);
    XML_SetCommentHandler(parser_, onComment);
    XML_SetProcessingInstructionHandler(parser_, onInstruction);
    XML_SetDoctypeDeclHandler(parser_, onDoctypeStart, onDoctypeEnd);
    // Entity declarations are screened by onEntity. Parameter entity parsing set to NEVER keeps
    // expat from reading an external DTD subset or expanding parameter entities.
    XML_SetEntityDeclHandler(parser_, onEntity);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  }

  // Freeing also runs inside InBudget so that budgetFree finds the budget and uncounts each block.
  ~LogiqxParser() override {
    InBudget in(budget_);
    if (parser_) XML_ParserFree(parser_);
  }

  // Stops at the first error, including one raised by a handler. Its result is the error state, so
  // the caller can stop feeding.
  bool feed(const char* data, size_t size) override {
    // Chunks small enough that the token check below runs often.
    constexpr size_t kStep = 1 << 16;
    while (error_.ok() && size > 0) {
      const size_t n = size < kStep ? size : kStep;
      parse(data, n, false);
      data += n;
      size -= n;
    }
    return error_.ok();
  }

  // The final empty parse lets expat report elements still open at the end. A DAT without any
  // header or game element still has its header, an empty one, sent to the sink once.
  bool finish() override {
    if (error_.ok()) parse("", 0, true);
    if (error_.ok() && !headerSent_) sendHeader();
    return error_.ok();
  }

  const DatError& error() const override { return error_; }

 private:
  // total_ counts only bytes handed to expat. Pieces from feed are at most kStep bytes, so the
  // cast to int holds n.
  void parse(const char* data, size_t n, bool final) {
    if (total_ + n > limits_.maxBytes) {
      fail("a DAT of at most " + std::to_string(limits_.maxBytes) + " bytes");
      return;
    }
    total_ += n;
    XML_Status status;
    {
      InBudget in(budget_);
      status = XML_Parse(parser_, data, static_cast<int>(n), final ? XML_TRUE : XML_FALSE);
    }
    // After fail stops the parser, XML_Parse also returns an error. Because error_ is then already
    // set, failFromExpat is skipped and the first reason is kept.
    if (status == XML_STATUS_ERROR) {
      if (error_.ok()) failFromExpat();
      return;
    }
    // A token that has not ended this far in is refused before expat holds
    // more of it.
    if (total_ - lastEvent_ > limits_.maxToken)
      fail("a token of at most " + std::to_string(limits_.maxToken) + " bytes");
  }

  // Expat counts columns from zero; the +1 makes them one-based like the line number.
  void at() {
    error_.line = XML_GetCurrentLineNumber(parser_);
    error_.column = XML_GetCurrentColumnNumber(parser_) + 1;
  }

  // Stops the parse with `expected` at the current place.
  void fail(const std::string& expected) {
    // Only the first failure is recorded. XML_StopParser with XML_FALSE aborts rather than
    // suspends, so the XML_Parse call under way returns an error and no more handlers run.
    if (!error_.ok()) return;
    error_.expected = expected;
    at();
    XML_StopParser(parser_, XML_FALSE);
  }

  // For those four codes, while elements are open, the message names the closing tag of the
  // innermost one. Example: a file ending inside a game gives "</game>".
  void failFromExpat() {
    const XML_Error code = XML_GetErrorCode(parser_);
    at();
    if (code == XML_ERROR_NO_MEMORY) {
      error_.expected = "a DAT the XML reader can read in " + std::to_string(limits_.maxXmlMemory) + " bytes";
    } else if (!open_.empty() && (code == XML_ERROR_TAG_MISMATCH || code == XML_ERROR_NO_ELEMENTS ||
                                  code == XML_ERROR_UNCLOSED_TOKEN || code == XML_ERROR_PARTIAL_CHAR)) {
      error_.expected = "</" + open_.back() + ">";
    } else {
      error_.expected = std::string("well-formed XML (") + XML_ErrorString(code) + ")";
    }
  }

  // Every handler calls this. Any markup, comment or text therefore restarts the count that the
  // maxToken check in parse uses, since that check measures bytes fed since this position.
  void event() { lastEvent_ = static_cast<uint64_t>(XML_GetCurrentByteIndex(parser_)); }

  static LogiqxParser& self(void* user) { return *static_cast<LogiqxParser*>(user); }

  // `atts` holds name, value pairs ending in a null name. The first pair whose name matches wins.
  static const char* attribute(const XML_Char** atts, const char* name) {
    for (; atts && atts[0]; atts += 2)
      if (std::strcmp(atts[0], name) == 0) return atts[1];
    return nullptr;
  }

  // Checks the value against maxText, then counts it toward the game's bytes, and stores it only
  // if both pass. A false result means fail has already stopped the parse.
  bool keep(std::string& to, const char* value) {
    const size_t n = std::strlen(value);
    if (n > limits_.maxText) {
      fail("a value of at most " + std::to_string(limits_.maxText) + " bytes");
      return false;
    }
    if (!countGameBytes(n)) return false;
    to.assign(value, n);
    return true;
  }

  // What one game holds stays bounded.
  bool countGameBytes(size_t n) {
    if (!inGame_) return true;
    gameBytes_ += n;
    if (gameBytes_ <= limits_.maxGameBytes) return true;
    fail("a game of at most " + std::to_string(limits_.maxGameBytes) + " bytes");
    return false;
  }

  // headerSent_ is set before the sink is called, so the header is sent at most once. A non-empty
  // result from the sink is its refusal and becomes the error.
  void sendHeader() {
    headerSent_ = true;
    const std::string refused = sink_.header(header_);
    if (!refused.empty()) fail(refused);
  }

  static void onStart(void* user, const XML_Char* name, const XML_Char** atts) {
    LogiqxParser& p = self(user);
    p.event();
    p.start(name, atts);
  }

  // The depth is checked before the push, so open_ never grows beyond maxDepth.
  void start(const char* name, const XML_Char** atts) {
    if (open_.size() >= limits_.maxDepth) {
      fail("at most " + std::to_string(limits_.maxDepth) + " nested elements");
      return;
    }
    open_.emplace_back(name);
    // Each start resets the field. A header or game field that holds a child element therefore
    // ends with field_ None and is not stored.
    field_ = Field::None;
    text_.clear();
    const size_t depth = open_.size();
    // Only direct children of the header are fields. Any other name leaves field_ None, and its
    // text is ignored.
    if (inHeader_ && depth == headerDepth_ + 1) {
      static const struct {
        const char* name;
        Field field;
      } kHeaderFields[] = {{"name", Field::HeaderName},       {"description", Field::HeaderDescription},
                           {"version", Field::HeaderVersion}, {"author", Field::HeaderAuthor},
                           {"homepage", Field::HeaderHomepage}, {"url", Field::HeaderUrl},
                           {"comment", Field::HeaderComment}};
      for (const auto& f : kHeaderFields)
        if (std::strcmp(name, f.name) == 0) field_ = f.field;
      return;
    }
    if (inGame_) {
      // Inside a game, only the game's direct children count; deeper elements are skipped.
      if (depth != gameDepth_ + 1) return;
      if (std::strcmp(name, "description") == 0) {
        field_ = Field::GameDescription;
      } else if (std::strcmp(name, "comment") == 0) {
        field_ = Field::GameComment;
      } else if (std::strcmp(name, "rom") == 0) {
        rom(atts);
      }
      return;
    }
    // A header counts only as a child of the root and only before the header was sent, so a second
    // header, or one after the first game, is ignored.
    if (std::strcmp(name, "header") == 0 && !headerSent_ && depth == 2) {
      inHeader_ = true;
      headerDepth_ = depth;
    } else if ((std::strcmp(name, "game") == 0 || std::strcmp(name, "machine") == 0) && depth == 2) {
      if (!headerSent_) sendHeader();
      inGame_ = true;
      gameDepth_ = depth;
      game_.name.clear();  // the vector keeps its room from game to game
      game_.description.clear();
      game_.comment.clear();
      game_.roms.clear();
      gameBytes_ = 0;
      const char* gameName = attribute(atts, "name");
      // inGame_ is already true here, so the name counts toward the game's bytes.
      if (gameName) keep(game_.name, gameName);
    }
  }

  // The ROM count is checked before anything is parsed. An empty size or crc is treated as absent,
  // while md5, sha1 and status are kept as given text without checking their form.
  void rom(const XML_Char** atts) {
    if (game_.roms.size() >= limits_.maxRomsPerGame) {
      fail("at most " + std::to_string(limits_.maxRomsPerGame) + " ROMs in a game");
      return;
    }
    DatRom r;
    if (const char* v = attribute(atts, "name"); v && !keep(r.name, v)) return;
    if (const char* v = attribute(atts, "size"); v && *v) {
      if (!parseDatSize(v, r.size)) {
        fail("a size in decimal digits");
        return;
      }
      r.hasSize = true;
    }
    if (const char* v = attribute(atts, "crc"); v && *v) {
      if (!parseDatCrc(v, r.crc)) {
        fail("a CRC of 8 hexadecimal digits");
        return;
      }
      r.hasCrc = true;
    }
    if (const char* v = attribute(atts, "md5"); v && !keep(r.md5, v)) return;
    if (const char* v = attribute(atts, "sha1"); v && !keep(r.sha1, v)) return;
    if (const char* v = attribute(atts, "status"); v && !keep(r.status, v)) return;
    game_.roms.push_back(std::move(r));
  }

  static void onEnd(void* user, const XML_Char* name) {
    LogiqxParser& p = self(user);
    p.event();
    p.end(name);
  }

  // A gathered field is stored before the element's state is reset. The end of the header or of a
  // game hands it to the sink, and a refusal there stops the parse.
  void end(const char*) {
    const size_t depth = open_.size();
    if (field_ != Field::None) store();
    field_ = Field::None;
    text_.clear();
    if (inHeader_ && depth == headerDepth_) {
      inHeader_ = false;
      sendHeader();
    } else if (inGame_ && depth == gameDepth_) {
      inGame_ = false;
      const std::string refused = sink_.game(game_);
      if (!refused.empty()) fail(refused);
    }
    open_.pop_back();
  }

  // Moves the gathered text into the field chosen at start; end clears text_ right after.
  void store() {
    std::string* to = nullptr;
    switch (field_) {
      case Field::HeaderName: to = &header_.name; break;
      case Field::HeaderDescription: to = &header_.description; break;
      case Field::HeaderVersion: to = &header_.version; break;
      case Field::HeaderAuthor: to = &header_.author; break;
      case Field::HeaderHomepage: to = &header_.homepage; break;
      case Field::HeaderUrl: to = &header_.url; break;
      case Field::HeaderComment: to = &header_.comment; break;
      case Field::GameDescription: to = &game_.description; break;
      case Field::GameComment: to = &game_.comment; break;
      case Field::None: return;
    }
    *to = std::move(text_);
  }

  // Expat may deliver one text in several calls, so the limit applies to the sum. Example with
  // maxText 256: 200 bytes held and 100 more given is 300, so it is refused.
  static void onText(void* user, const XML_Char* s, int len) {
    LogiqxParser& p = self(user);
    p.event();
    if (p.field_ == Field::None) return;
    if (p.text_.size() + static_cast<size_t>(len) > p.limits_.maxText) {
      p.fail("a text of at most " + std::to_string(p.limits_.maxText) + " bytes");
      return;
    }
    if (!p.countGameBytes(static_cast<size_t>(len))) return;
    p.text_.append(s, static_cast<size_t>(len));
  }

  // These handlers keep nothing. They only mark an event, so comments, processing instructions and
  // the doctype restart the token count.
  static void onComment(void* user, const XML_Char*) { self(user).event(); }
  static void onInstruction(void* user, const XML_Char*, const XML_Char*) { self(user).event(); }
  static void onDoctypeStart(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    self(user).event();
  }
  static void onDoctypeEnd(void* user) { self(user).event(); }

  // Entities declared in the document itself are taken; any other kind
  // (external, parameter, unparsed) is refused.
  static void onEntity(void* user, const XML_Char*, int isParameter, const XML_Char* value, int,
                       const XML_Char*, const XML_Char* systemId, const XML_Char* publicId,
                       const XML_Char* notation) {
    LogiqxParser& p = self(user);
    p.event();
    // An internal general entity has a value and no system id, public id or notation. Anything
    // else, such as <!ENTITY x SYSTEM "f">, stops the parse.
    if (isParameter || !value || systemId || publicId || notation) p.fail("no external or parameter entity");
  }

  // Held by reference, so the sink must outlive the parser; the limits are copied.
  DatSink& sink_;
  DatLimits limits_;
  Budget budget_;
  XML_Parser parser_ = nullptr;
  DatError error_;
  uint64_t total_ = 0;      // bytes given to expat
  uint64_t lastEvent_ = 0;  // where the last handler was called
  // Names of the open elements, innermost last; their count is the depth that start and end
  // compare against.
  std::vector<std::string> open_;
  DatHeader header_;
  bool headerSent_ = false;
  bool inHeader_ = false;
  size_t headerDepth_ = 0;
  bool inGame_ = false;
  size_t gameDepth_ = 0;
  DatGame game_;
  size_t gameBytes_ = 0;
  Field field_ = Field::None;
  std::string text_;
};

}  // namespace

std::unique_ptr<DatParser> makeLogiqxParser(DatSink& sink, const DatLimits& limits) {
  return std::make_unique<LogiqxParser>(sink, limits);
}

}  // namespace zarn
