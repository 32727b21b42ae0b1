// The directive disassembler and assembler over the engine's directive table. The disassembler has each
// directive's operand fields laid out by the row's form and learns where the interpreter's scan resumes,
// both from engine::directive_extent, which the interpreter steps by, and
// shows exactly the bytes up to there (plus the read operand bytes the scanner would pass over anyway), so
// that the text reads back to the same bytes and scans the same way.
#include "authoring/directive_text.h"

#include <cstdio>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/opcodes.h"

namespace authoring {

namespace {

using engine::Prefix;

// Borrows the program, so the bytes must outlive it. Because a read past the end yields 0x80,
// loops that look for the next prefix or the end of a list stop there by themselves; loops that
// print bytes need a bound of their own.
struct Reader {
    const uint8_t* bytes;
    size_t length;
    // Outside the program a 0x80, as the interpreter reads it.
    uint8_t at(size_t i) const { return i < length ? bytes[i] : Prefix; }
    // Words are stored high byte first and read as signed: FF FE is -2. On the program's last byte
    // the low half comes from outside, so a final 05 reads as 0x0580.
    int16_t word(size_t i) const { return static_cast<int16_t>((at(i) << 8) | at(i + 1)); }
};

// An operand field as engine::directive_extent lays it out, in positions of the text's reader.
struct Field {
    // The form letter by which render_field chooses the text; Assembler::fields switches on the
    // same letters when it reads the text back.
    char kind;
    // `end` is one past the field's last byte. For 'P' that takes in the closing 0x80, which the
    // text leaves out.
    size_t start, end;
    int count;  // 'A': sprites per group
};

// Operand fields of one directive: a handful for any form, the later edition's HoldMap the most.
constexpr int MaxFields = 48;

// `format` must take exactly one long (%ld or %lX); narrower values are widened by the parameter.
// The result must fit 32 characters with its terminator, or snprintf cuts it short.
void append_format(std::string& s, const char* format, long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    s += text;
}

// A value is two bytes either way, and the first decides: 80 0C is the work variable v12, while 00
// 0C is the number 12. Assembler::value is the inverse.
void append_value(std::string& s, const Reader& r, size_t at) {
    if (r.at(at) == Prefix) {
        append_format(s, "v%ld", r.at(at + 1));
    } else {
        append_format(s, "%ld", r.word(at));
    }
}

// Four bytes, x before y, both signed: 00 10 FF F0 becomes (16,-16).
void append_point(std::string& s, const Reader& r, size_t at) {
    append_format(s, "(%ld", r.word(at));
    append_format(s, ",%ld)", r.word(at + 2));
}

void render_field(std::string& s, const Reader& r, const Field& f) {
    // A trajectory without points shows nothing: its terminator is implied.
    if (f.kind != 'P' || f.end > f.start + 1) s += ' ';
    switch (f.kind) {
        case 'b':
        case 'x': append_format(s, "%ld", r.at(f.start)); break;
        case 'w': append_format(s, "%ld", r.word(f.start)); break;
        case 'v':
        case 'y': append_value(s, r, f.start); break;
        case 'l':
            s += '[';
            for (size_t i = f.start; i < f.end; ++i) append_format(s, i == f.start ? "%ld" : " %ld", r.at(i));
            s += ']';
            break;
        case 'c':
            s += '[';
            for (size_t i = f.start; i < f.end; i += 2) {
                // The cast keeps a word with its top bit set from being sign-extended on its way
                // to long: 0xFF00 would otherwise print with leading F digits and be refused by
                // Assembler::colour.
                append_format(s, i == f.start ? "0x%04lX" : " 0x%04lX", static_cast<uint16_t>(r.word(i)));
            }
            s += ']';
            break;
        case 'A': {
            // The sprite list ends at its 0x80, which is skipped and not shown; points of four
            // bytes fill the rest of the field. 01 02 80 00 10 00 20 becomes [1 2] (16,32).
            size_t i = f.start;
            s += '[';
            for (; r.at(i) != Prefix; ++i) append_format(s, i == f.start ? "%ld" : " %ld", r.at(i));
            s += ']';
            for (++i; i < f.end; i += 4) {
                s += ' ';
                append_point(s, r, i);
            }
            break;
        }
        case 'P':
            // The test on i + 1 leaves out the closing 0x80. With one point the field is five
            // bytes: i = 0 prints the point, and at i = 4 the test 5 < 5 ends the loop.
            for (size_t i = f.start; i + 1 < f.end; i += 4) {
                if (i != f.start) s += ' ';
                append_point(s, r, i);
            }
            break;
        case 'S': {
            // A sub-kind without a name is written as its number; the assembler tries the name
            // first and then the number, so both forms read back.
            const engine::SubKindRow& row = engine::sub_kind_row(r.at(f.start));
            if (row.name != nullptr) {
                s += row.name;
            } else {
                append_format(s, "%ld", r.at(f.start));
            }
            break;
        }
        default: break;
    }
}

void append_bytes(std::string& s, const Reader& r, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) append_format(s, " %02lX", r.at(i));
}

void line(std::string& out, size_t position, const std::string& text) {
    // At least four hex digits, more for positions above 0xFFFF. The position is for the reader
    // alone: assemble skips it without comparing.
    append_format(out, "%04lX: ", static_cast<long>(position));
    out += text;
    out += '\n';
}

}  // namespace

// Walks the program from item to item, and each branch moves `pos` on by at least one byte, so the
// loop ends for any input. Bytes that make no directive are kept as "bytes" lines, since dropping
// them would change what assemble gives back.
std::string disassemble(const uint8_t* program, size_t length, int remix) {
    const Reader r{program, length};
    std::string out;
    // Written first so that assemble takes sub-kinds in the same forms whatever edition its caller
    // passes. A `remix` other than 1 is written as edition 0.
    out += remix == 1 ? ".edition 1\n" : ".edition 0\n";
    size_t pos = 0;
    while (pos < length) {
        if (r.at(pos) != Prefix) {
            // At most 16 bytes go on a line, so a run of 20 becomes lines of 16 and 4. The first
            // byte is known not to be a prefix, so a line holds at least one.
            size_t end = pos;
            while (end < length && r.at(end) != Prefix && end - pos < 16) ++end;
            std::string text = "bytes";
            append_bytes(text, r, pos, end);
            line(out, pos, text);
            pos = end;
            continue;
        }
        if (pos + 1 >= length) {
            line(out, pos, "bytes 80 ; a prefix without an opcode");
            pos += 1;
            continue;
        }
        const uint8_t opcode = r.at(pos + 1);
        const engine::OpcodeRow& row = engine::opcode_row(opcode);
        if (row.name == nullptr) {
            if (opcode == Prefix) {
                line(out, pos, "bytes 80 ; doubled prefix: the second 0x80 starts the next directive");
                // Moves on by one byte, not two: in 80 80 05 the second 0x80 has to be looked at
                // again as the prefix of opcode 05.
                pos += 1;
            } else {
                std::string text = "bytes";
                append_bytes(text, r, pos, pos + 2);
                line(out, pos, text + " ; no directive");
                pos += 2;
            }
            continue;
        }
        engine::OperandField laid[MaxFields];
        const size_t q0 = pos + 2;
        // Operand positions count from `q0`, just behind prefix and opcode. Should the count
        // exceed the room in `laid`, it is clamped below, and the bytes of the remaining fields
        // that the directive covers are shown as hex behind the bar.
        const engine::DirectiveExtent extent =
            engine::directive_extent(program, static_cast<int32_t>(length), static_cast<int32_t>(q0), opcode, remix,
                                     laid, MaxFields);
        // Fields lie inside the program or just behind it: their positions are never negative.
        const int fieldCount = extent.fieldCount < MaxFields ? extent.fieldCount : MaxFields;
        Field fields[MaxFields];
        for (int k = 0; k < fieldCount; ++k) {
            fields[k] = {laid[k].kind, static_cast<size_t>(laid[k].start), static_cast<size_t>(laid[k].end), laid[k].count};
        }
        // Two different ends: how far the directive looked at bytes, and where the scan goes on.
        // The first may lie beyond the second.
        const size_t readEnd = static_cast<size_t>(extent.readEnd);
        const size_t consumed = static_cast<size_t>(extent.resume);
        // The scanner passes over bytes behind the consumed ones up to the next 0x80: those the directive
        // read are shown with it.
        size_t next = consumed;
        while (next < readEnd && r.at(next) != Prefix) ++next;
        size_t end = consumed > next ? consumed : next;
        // The scan may resume past the program when operands are cut off by its end. Without this
        // clamp append_bytes would print the 0x80 that Reader makes up there, and the text would
        // assemble to a longer program.
        if (end > length) end = length;
        std::string text = row.name;
        // Several opcodes may share a name, and the name alone assembles to just one of them. Any
        // other carries its opcode, as in SetColours=0x19, so that the same byte comes back.
        if (engine::opcode_by_name(row.name, static_cast<int>(text.size())) != opcode) {
            append_format(text, "=0x%02lX", opcode);
        }
        size_t covered = q0;
        int shown = 0;
        // Stops at the first field that does not end by `end`. Bytes from `covered` on are then
        // hex behind the bar: a two-byte field with only 01 left shows as "| 01".
        for (; shown < fieldCount && fields[shown].end <= end; ++shown) {
            render_field(text, r, fields[shown]);
            covered = fields[shown].end;
        }
        // Operands cut off (by the program's end, or where the scan resumes) are marked by the bar even with
        // no bytes behind it, so that asm tells them from operands left out by mistake.
        const bool cut = shown < fieldCount;
        if (covered < end || cut) {
            text += " |";
            append_bytes(text, r, covered, end);
        }
        if (extent.voiceStop) text += " ; stops the voice";
        line(out, pos, text);
        // Prefix and opcode are already told by the name, so the next item starts behind them even
        // if the directive's scan resumes earlier; this also keeps the loop moving.
        pos = end > pos + 2 ? end : pos + 2;
    }
    return out;
}

namespace {

[[noreturn]] void fail(int lineNumber, const std::string& what) {
    throw std::invalid_argument("line " + std::to_string(lineNumber) + ": " + what);
}

// Brackets and the bar are tokens of their own, with or without spaces around them. No token is
// empty, which the callers rely on when they look at a token's first or last character.
std::vector<std::string> tokenize(const std::string& text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == ' ' || ch == '\t' || ch == '\r') {
            ++i;
        } else if (ch == '[' || ch == ']' || ch == '|') {
            tokens.emplace_back(1, ch);
            ++i;
        } else if (ch == '(') {
            const size_t close = text.find(')', i);
            // A point is one token up to its ')', so "(16, 32)" may hold a space. One left open
            // takes the rest of the line and is refused by Assembler::point.
            const size_t end = close == std::string::npos ? text.size() : close + 1;
            tokens.push_back(text.substr(i, end - i));
            i = end;
        } else {
            size_t end = i;
            while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' &&
                   text[end] != '[' && text[end] != ']' && text[end] != '|' && text[end] != '(') {
                ++end;
            }
            tokens.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return tokens;
}

long number(const std::string& token, long low, long high, int lineNumber) {
    size_t used = 0;
    long value = 0;
    try {
        // Base 0 takes 0x as hex and a leading 0 as octal, so "010" is 8. stol stops quietly at
        // the first odd character, hence the check of `used`, which refuses "12a". Both bounds are
        // inclusive.
        value = std::stol(token, &used, 0);
    } catch (const std::exception&) {
        fail(lineNumber, "'" + token + "' is not a number");
    }
    if (used != token.size()) fail(lineNumber, "'" + token + "' is not a number");
    if (value < low || value > high) fail(lineNumber, token + " is out of range");
    return value;
}

// What an operand of a form letter is, for the message that it is missing.
std::string operand_words(char form) {
    switch (form) {
        case 'b':
        case 'x': return "an operand (a number from 0 to 255)";
        case 'w': return "an operand (a number)";
        case 'v':
        case 'y': return "an operand (a number, or vN for a work variable)";
        case 'l':
        case 'A': return "its list of numbers in [ ]";
        case 'c':
        case 'C': return "its colour words in [ ]";
        case 'S': return "the sub-kind";
        default: return "an operand";
    }
}

// Assembles one line: a cursor over its tokens that appends to the output shared by all lines.
// assemble initialises the members by position, so their order matters, and a new object for each
// line clears `optional` and `missing`.
struct Assembler {
    std::vector<std::string> tokens;
    size_t i = 0;
    int lineNumber = 0;
    int remix = 0;
    std::vector<uint8_t>& out;
    bool optional = false;  // the form's operands from here on may be left out
    char missing = 0;       // the form letter of the first operand not written

    bool more() const { return i < tokens.size() && tokens[i] != "|"; }
    // Does not check for the end; callers first make sure that a token is left.
    const std::string& take() { return tokens[i++]; }
    // Keeps the low 16 bits, high byte first. That is why words are accepted from -32768 to 65535:
    // -1 and 65535 both give FF FF.
    void word(long v) {
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    void value(const std::string& token) {
        if (!token.empty() && token[0] == 'v') {
            out.push_back(Prefix);
            out.push_back(static_cast<uint8_t>(number(token.substr(1), 0, 255, lineNumber)));
            return;
        }
        const long v = number(token, -32768, 65535, lineNumber);
        // Covers 0x8000 to 0x80FF and their negative spellings, -32768 to -32513. 0x8005 would be
        // stored as 80 05, which reads as v5.
        if (((v >> 8) & 0xFF) == Prefix) fail(lineNumber, token + " would read as a variable: it cannot be written");
        word(v);
    }
    // `ends` says whether an x whose first byte is 0x80 would be read as the end of the points.
    void point(const std::string& token, bool ends) {
        if (token.size() < 5 || token.front() != '(' || token.back() != ')') fail(lineNumber, "'" + token + "' is not a point (x,y)");
        const std::string inner = token.substr(1, token.size() - 2);
        const size_t comma = inner.find(',');
        if (comma == std::string::npos) fail(lineNumber, "'" + token + "' is not a point (x,y)");
        const long x = number(inner.substr(0, comma), -32768, 65535, lineNumber);
        if (ends && ((x >> 8) & 0xFF) == Prefix) fail(lineNumber, "a point's x of " + inner.substr(0, comma) + " would end the points");
        word(x);
        word(number(inner.substr(comma + 1), -32768, 65535, lineNumber));
    }
    template <typename Each>
    void bracketed(Each each) {
        // An empty list is accepted. The cursor is left behind the ']', so the next operand can
        // follow directly.
        if (!more() || tokens[i] != "[") fail(lineNumber, "a list in [ ] is expected");
        ++i;
        while (i < tokens.size() && tokens[i] != "]") each(take());
        if (i >= tokens.size()) fail(lineNumber, "the list is not closed with ]");
        ++i;
    }
    void list_byte(const std::string& token) {
        const long v = number(token, 0, 255, lineNumber);
        if (v == Prefix) fail(lineNumber, "0x80 would end the list");
        out.push_back(static_cast<uint8_t>(v));
    }
    void colour(const std::string& token) {
        const long v = number(token, 0, 65535, lineNumber);
        if ((v >> 8) == Prefix) fail(lineNumber, "a colour word beginning with 0x80 would end the colours");
        word(v);
    }
    // Emits the fields of `form` as far as operands are written. False when the operands ran out.
    bool fields(const char* form) {
        for (const char* f = form; *f != '\0'; ++f) {
            // These marks stand for no operand; from the first of them on, a line may end early.
            // The flag stays set through the form of a sub-kind as well.
            if (*f == '?' || *f == '!' || *f == '#') optional = true;
            if (*f == '?' || *f == '!' || *f == '#' || *f == '0') continue;
            // Points written without any: the terminator alone, unless a bar says the points were cut off.
            if (*f == 'P' && i == tokens.size()) {
                out.push_back(Prefix);
                return true;
            }
            // Operands have run out at the line's end or at a bar. Which of them it was, and
            // whether that is allowed, is decided in assemble.
            if (!more()) {
                missing = *f;
                return false;
            }
            switch (*f) {
                case 'b':
                case 'x': out.push_back(static_cast<uint8_t>(number(take(), 0, 255, lineNumber))); break;
                case 'w': word(number(take(), -32768, 65535, lineNumber)); break;
                case 'v':
                case 'y': value(take()); break;
                case 'l': bracketed([this](const std::string& t) { list_byte(t); }); break;
                case 'c':
                case 'C': bracketed([this](const std::string& t) { colour(t); }); break;
                case 'A': {
                    // Only the first point of a group is tested for the end of the groups.
                    const size_t listStart = out.size();
                    bracketed([this](const std::string& t) { list_byte(t); });
                    // The group size follows from the number of list bytes just written, so it
                    // must be taken before the 0x80 goes out. With a size of 2, points 0, 2 and 4
                    // have their x tested; a size of 0 tests each point and avoids dividing by
                    // zero.
                    const size_t k = static_cast<size_t>(engine::animated_group(static_cast<int>(out.size() - listStart)));
                    out.push_back(Prefix);
                    for (size_t j = 0; more() && tokens[i][0] == '('; ++j) point(take(), k == 0 || j % k == 0);
                    break;
                }
                case 'P':
                    while (more() && tokens[i][0] == '(') point(take(), true);
                    out.push_back(Prefix);
                    break;
                case 'S': {
                    const std::string& name = take();
                    int sub = engine::sub_kind_by_name(name.c_str(), static_cast<int>(name.size()));
                    if (sub < 0) sub = static_cast<int>(number(name, 0, 255, lineNumber));
                    out.push_back(static_cast<uint8_t>(sub));
                    // The sub-kind's operands follow its byte, laid out for the edition in force
                    // on this line. The nested call shares the cursor, so the outer form goes on
                    // where it stopped.
                    if (!fields(engine::sub_kind_form(static_cast<uint8_t>(sub), remix))) return false;
                    break;
                }
                default: break;
            }
        }
        return true;
    }
    void raw_rest() {
        while (i < tokens.size()) {
            const std::string& t = take();
            // Raw bytes are hex with or without 0x, as append_bytes writes them: "10" is 16 here,
            // though it would be 10 as an operand.
            const long v = number(t.rfind("0x", 0) == 0 ? t : "0x" + t, 0, 255, lineNumber);
            out.push_back(static_cast<uint8_t>(v));
        }
    }
};

}  // namespace

std::vector<uint8_t> assemble(const std::string& text, int remix) {
    std::vector<uint8_t> out;
    int lineNumber = 0;
    size_t start = 0;
    // The <= lets a last line without a newline through; text that ends in a newline gives one
    // more, empty line, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string body = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const size_t comment = body.find(';');
        // Cut before tokenizing, so the remarks disassemble puts behind ';' have no effect on the
        // bytes.
        if (comment != std::string::npos) body.resize(comment);
        Assembler a{tokenize(body), 0, lineNumber, remix, out};
        if (a.tokens.empty()) continue;
        if (a.tokens[0].back() == ':') ++a.i;
        if (a.i >= a.tokens.size()) continue;
        const std::string word = a.take();
        if (word == ".edition") {
            if (!a.more()) fail(lineNumber, ".edition needs 0 or 1");
            // Replaces the caller's edition for the lines that follow, until another .edition.
            remix = static_cast<int>(number(a.take(), 0, 1, lineNumber));
        } else if (word == ".scene") {
            if (a.more()) a.take();
        } else if (word == "bytes") {
            a.raw_rest();
        } else {
            const size_t equals = word.find('=');
            const std::string name = word.substr(0, equals);
            int opcode = engine::opcode_by_name(name.c_str(), static_cast<int>(name.size()));
            if (opcode < 0) fail(lineNumber, "no directive is called '" + name + "'");
            if (equals != std::string::npos) {
                const int given = static_cast<int>(number(word.substr(equals + 1), 0, 255, lineNumber));
                const char* other = engine::opcode_row(static_cast<uint8_t>(given)).name;
                // The opcode behind '=' must belong to the same name; otherwise the line would say
                // one directive and store another.
                if (other == nullptr || name != other) fail(lineNumber, "opcode " + word.substr(equals + 1) + " is not " + name);
                opcode = given;
            }
            out.push_back(Prefix);
            out.push_back(static_cast<uint8_t>(opcode));
            const bool whole = a.fields(engine::opcode_row(static_cast<uint8_t>(opcode)).form);
            const bool barred = a.i < a.tokens.size() && a.tokens[a.i] == "|";
            // Operands may end early in two cases: a bar says so, or the form has reached its
            // optional part.
            if (!whole && !barred && !a.optional) {
                fail(lineNumber, name + " lacks " + operand_words(a.missing) +
                                     " (a '|' after the operands marks a directive cut off on purpose)");
            }
            if (barred) {
                ++a.i;
                a.raw_rest();
            }
        }
        // Whatever the item did not use is refused, so an operand too many is not dropped
        // silently: ".edition 0 1" fails on '1'.
        if (a.i < a.tokens.size()) fail(lineNumber, "unexpected '" + a.tokens[a.i] + "'");
    }
    return out;
}

}  // namespace authoring
