// clrmamepro text DATs: blocks of the form  word ( key value ... )  where a
// value is a word, a "quoted string" (on one line) or a nested block. The
// blocks read: clrmamepro (the header), game, machine and resource (games)
// with their rom blocks; every other block is read over. A key that stands
// right before ")" is a flag without value (rom ( ... nodump )).
#include <string>
#include <vector>

#include "dat/dat.h"
#include "platform/ascii.h"

namespace zarn {

namespace {

// The four kinds of token the lexer hands to token(): a bare word, a quoted string without its
// quotes, "(" and ")".
enum class Token { Word, String, Open, Close };

// Reads clrmamepro text one byte at a time through take(), which cuts it into tokens. token() runs
// a small state machine over those tokens and keeps a stack with one entry per open block. It
// fills header_ or game_ in place and hands each finished game to the sink when the game's ")"
// arrives.
class ClrmameproParser : public DatParser {
 public:
  // The limits are copied, while the sink is held by reference and must outlive the parser.
  ClrmameproParser(DatSink& sink, const DatLimits& limits) : sink_(sink), limits_(limits) {}

  // The running total plus this whole piece is checked before any byte is taken, so an oversized
  // piece is refused whole; bytes stop at the first error, and later feeds return false at once.
  bool feed(const char* data, size_t size) override {
    if (!error_.ok()) return false;
    if (total_ + size > limits_.maxBytes) return fail("a DAT of at most " + std::to_string(limits_.maxBytes) + " bytes");
    for (size_t i = 0; i < size && error_.ok(); ++i) take(data[i]);
    return error_.ok();
  }

  bool finish() override {
    if (!error_.ok()) return false;
    // An open string fails at its opening quote, where its token began.
    if (lexState_ == Lex::String) return fail("a closing \"");
    // A word still open at the end is complete: "game" at the very end becomes a name token here.
    if (lexState_ == Lex::Word) endWord();
    if (!error_.ok()) return false;
    tokenLine_ = line_;
    tokenColumn_ = column_;
    if (!stack_.empty()) return fail(")");
    if (state_ == State::ExpectOpen) return fail("(");
    // A text with neither a header block nor any game still sends the sink its one, empty header.
    if (!headerSent_) sendHeader();
    return error_.ok();
  }

  const DatError& error() const override { return error_; }

 private:
  enum class Lex { Between, Word, String };
  // Where the reader stands: a block name at the top level, its "(", a key
  // or ")" inside a block, or the value of a key.
  enum class State { ExpectName, ExpectOpen, ExpectKey, ExpectValue };
  // Header is the first clrmamepro block, Game a top-level game, machine or resource block, Rom a
  // rom block directly inside such a game, and Other everything read over.
  enum class Kind { Header, Game, Rom, Other };

  // One open block on stack_; its kind alone routes values and decides what its close does.
  struct Block {
    Kind kind;
  };

  // Keeps only the first error, placed where the current token began, and always returns false so
  // callers can return it directly.
  bool fail(const std::string& expected) {
    if (error_.ok()) {
      error_.expected = expected;
      error_.line = tokenLine_;
      error_.column = tokenColumn_;
    }
    return false;
  }

  // One byte of the text.
  void take(char c) {
    ++total_;
    // The first three bytes are skipped only while each matches the next byte of the mark in turn;
    // they advance neither line nor column, so the text after a mark still starts at column 1.
    if (total_ <= 3 && bom_ == total_ - 1 && static_cast<unsigned char>(c) == "\xEF\xBB\xBF"[total_ - 1]) {
      ++bom_;
      return;  // a UTF-8 byte order mark at the start
    }
    // The place of this byte, kept before the counters move on, because a token that starts here
    // is placed at it.
    const uint64_t line = line_, column = column_;
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    switch (lexState_) {
      case Lex::String:
        if (c == '"') {
          lexState_ = Lex::Between;
          token(Token::String);
        } else if (c == '\n') {
          fail("a closing \"");
        } else if (!append(c)) {
          return;
        }
        return;
      case Lex::Word:
        // A word runs until white space, a parenthesis or a quote; that byte ends the word and is
        // then handled below as the start of the next token, so "name(" gives a word and an "(".
        if (!isAsciiSpace(c) && c != '(' && c != ')' && c != '"') {
          append(c);
          return;
        }
        endWord();
        if (!error_.ok()) return;
        break;
      case Lex::Between:
        break;
    }
    tokenLine_ = line;
    tokenColumn_ = column;
    if (isAsciiSpace(c)) return;
    text_.clear();
    if (c == '"') {
      lexState_ = Lex::String;
    } else if (c == '(') {
      token(Token::Open);
    } else if (c == ')') {
      token(Token::Close);
    } else {
      lexState_ = Lex::Word;
      append(c);
    }
  }

  // Refuses the byte that would pass maxText: with maxText 16, the 17th byte fails.
  bool append(char c) {
    if (text_.size() >= limits_.maxText)
      return fail("a word or string of at most " + std::to_string(limits_.maxText) + " bytes");
    text_ += c;
    return true;
  }

  void endWord() {
    lexState_ = Lex::Between;
    token(Token::Word);
  }

  void token(Token t) {
    switch (state_) {
      case State::ExpectName:
        if (t != Token::Word) {
          fail("the name of a block");
          return;
        }
        blockName_ = text_;
        state_ = State::ExpectOpen;
        return;
      case State::ExpectOpen:
        if (t != Token::Open) {
          fail("(");
          return;
        }
        // Only a block opened at the top level can be the header or a game; nested blocks are
        // kinded by innerKind.
        open(stack_.empty() ? topKind(blockName_) : innerKind(blockName_));
        return;
      case State::ExpectKey:
        if (t == Token::Close) {
          close();
        } else if (t == Token::Word) {
          key_ = text_;
          state_ = State::ExpectValue;
        } else {
          fail("a key or )");
        }
        return;
      case State::ExpectValue:
        // A key followed by "(" opens a nested block named by that key, such as rom.
        if (t == Token::Open) {
          blockName_ = key_;
          open(innerKind(key_));
        } else if (t == Token::Close) {
          value(key_, "", true);  // a flag without value
          if (error_.ok()) close();
        } else {
          value(key_, text_, false);
          if (error_.ok()) state_ = State::ExpectKey;
        }
        return;
    }
  }

  Kind topKind(const std::string& name) const {
    if (name == "clrmamepro") return Kind::Header;
    if (name == "game" || name == "machine" || name == "resource") return Kind::Game;
    return Kind::Other;
  }

  // A rom counts only directly inside a top-level game block; one nested deeper or inside any
  // other block is read over.
  Kind innerKind(const std::string& name) const {
    return stack_.size() == 1 && stack_.back().kind == Kind::Game && name == "rom" ? Kind::Rom : Kind::Other;
  }

  void open(Kind kind) {
    // Checked before pushing, so with maxDepth 4 the fifth nested block fails.
    if (stack_.size() >= limits_.maxDepth) {
      fail("at most " + std::to_string(limits_.maxDepth) + " nested blocks");
      return;
    }
    if (kind == Kind::Game) {
      // The header must reach the sink before the first game, so a game before any header block
      // sends the empty header first.
      if (!headerSent_) sendHeader();
      game_.name.clear();  // the vector keeps its room from game to game
      game_.description.clear();
      game_.comment.clear();
      game_.roms.clear();
      gameBytes_ = 0;
    } else if (kind == Kind::Header) {
      // Once the header has gone out, by its own block or by an earlier game, any later clrmamepro
      // block is read over.
      if (headerSent_) kind = Kind::Other;  // a second header block is read over
    } else if (kind == Kind::Rom) {
      if (game_.roms.size() >= limits_.maxRomsPerGame) {
        fail("at most " + std::to_string(limits_.maxRomsPerGame) + " ROMs in a game");
        return;
      }
      // Added before its keys arrive so that romValue can fill roms.back().
      game_.roms.emplace_back();
    }
    stack_.push_back({kind});
    state_ = State::ExpectKey;
  }

  // Reached only with a block open, since ExpectKey and ExpectValue are set only by open(). A
  // refusal from the sink becomes the error, placed at the ")" that closed the game.
  void close() {
    const Kind kind = stack_.back().kind;
    stack_.pop_back();
    state_ = stack_.empty() ? State::ExpectName : State::ExpectKey;
    if (kind == Kind::Header) {
      sendHeader();
    } else if (kind == Kind::Game) {
      const std::string refused = sink_.game(game_);
      if (!refused.empty()) fail(refused);
    }
  }

  void sendHeader() {
    headerSent_ = true;
    const std::string refused = sink_.header(header_);
    if (!refused.empty()) fail(refused);
  }

  void value(const std::string& key, const std::string& text, bool flag) {
    if (stack_.empty()) return;
    const Kind kind = stack_.back().kind;
    // Counts only value texts of the game and its rom blocks, not keys nor values in other nested
    // blocks: with maxGameBytes 40, three 15-byte names reach 45 and the third fails.
    if ((kind == Kind::Game || kind == Kind::Rom) && (gameBytes_ += text.size()) > limits_.maxGameBytes) {
      fail("a game of at most " + std::to_string(limits_.maxGameBytes) + " bytes");
      return;
    }
    switch (stack_.back().kind) {
      case Kind::Header: {
        // Unknown header keys are dropped; a key given twice keeps its last value.
        std::string* to = key == "name"          ? &header_.name
                          : key == "description" ? &header_.description
                          : key == "version"     ? &header_.version
                          : key == "author"      ? &header_.author
                          : key == "homepage"    ? &header_.homepage
                          : key == "url"         ? &header_.url
                          : key == "comment"     ? &header_.comment
                                                 : nullptr;
        if (to) *to = text;
        return;
      }
      case Kind::Game:
        if (key == "name") game_.name = text;
        else if (key == "description") game_.description = text;
        else if (key == "comment") game_.comment = text;
        return;
      case Kind::Rom:
        romValue(game_.roms.back(), key, text, flag);
        return;
      case Kind::Other:
        return;
    }
  }

  void romValue(DatRom& r, const std::string& key, const std::string& text, bool flag) {
    if (flag) {
      // Only these three flags set the status; any other flag is dropped.
      if (key == "nodump" || key == "baddump" || key == "verified") r.status = key;
      return;
    }
    if (key == "name") {
      r.name = text;
    } else if (key == "size") {
      // A bad size or CRC stops the whole reader, placed at the first byte of the value.
      if (!parseDatSize(text, r.size)) {
        fail("a size in decimal digits");
        return;
      }
      r.hasSize = true;
    } else if (key == "crc") {
      if (!parseDatCrc(text, r.crc)) {
        fail("a CRC of 8 hexadecimal digits");
        return;
      }
      r.hasCrc = true;
    } else if (key == "md5") {
      // Kept as written, case included, and not checked.
      r.md5 = text;
    } else if (key == "sha1") {
      r.sha1 = text;
    } else if (key == "flags" || key == "status") {
      // A later flags or status value, or a status flag, replaces an earlier one.
      r.status = text;
    }
  }

  DatSink& sink_;
  DatLimits limits_;
  DatError error_;
  uint64_t total_ = 0;
  // How many bytes of a leading byte order mark have matched so far.
  size_t bom_ = 0;
  uint64_t line_ = 1, column_ = 1;            // of the next byte
  uint64_t tokenLine_ = 1, tokenColumn_ = 1;  // where the current token began
  Lex lexState_ = Lex::Between;
  State state_ = State::ExpectName;
  std::string text_;
  // The last key read, awaiting its value or a "(".
  std::string key_;
  std::string blockName_;
  // One entry per open block; empty at the top level, where names are expected.
  std::vector<Block> stack_;
  DatHeader header_;
  bool headerSent_ = false;
  // The game being read, reused from game to game and handed to the sink by reference.
  DatGame game_;
  // Value bytes of the current game, reset whenever a game block opens.
  size_t gameBytes_ = 0;
};

}  // namespace

// Reads only clrmamepro text; makeDatParser picks it when the first byte that is not white space
// starts a word.
std::unique_ptr<DatParser> makeClrmameproParser(DatSink& sink, const DatLimits& limits) {
  return std::make_unique<ClrmameproParser>(sink, limits);
}

}  // namespace zarn
