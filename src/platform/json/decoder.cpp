// The event-driven decoder: the parser reports values one by one and the decoder stores each
// where the record's tables say, without building a document tree first. Parsing is iterative,
// so deep nesting costs heap, not stack, and our own depth limit stops it long before either.

#include <cfloat>
#include <charconv>
#include <cmath>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/json.h"

namespace platform::json::detail {

namespace {

using Json = nlohmann::json;

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return "a boolean";
        case Kind::Integer:
        case Kind::Unsigned: return "a whole number";
        case Kind::Float: return "a decimal number";
        case Kind::String: return "text";
    }
    return "a value";
}

void assign_text(std::optional<std::string>& out, std::string_view text) {
    if (out)
        out->assign(text);
    else
        out.emplace(text);
}

template <class N>
void assign_number_text(std::optional<std::string>& out, N n) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    assign_text(out, std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

// A number the parser could not hold as a 64-bit integer but that was written as one.
bool written_whole(std::string_view text) {
    return text.find_first_of(".eE") == std::string_view::npos;
}

// The longest text a std::string keeps inside itself, without a block of its own.
const std::size_t kInPlaceText = std::string().capacity();

class Decoder {
public:
    Decoder(void* root, const TypeOps& root_type, Style style)
        : root_(root), root_type_(&root_type), style_(style) {
        // Never reallocated while decoding: the depth limit bounds it.
        stack_.reserve(kMaxDepth);
    }

    ~Decoder() {
        for (Frame& f : stack_)
            if (f.temp) f.property->destroy(f.temp);
    }

    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const std::string& error() const { return error_; }

    // ---- parser events

    bool null() { return scalar(Scalar{}); }

    bool boolean(bool b) {
        Scalar s;
        s.kind = Kind::Bool;
        s.boolean = b;
        return scalar(s);
    }

    bool number_integer(Json::number_integer_t n) {
        Scalar s;
        s.kind = Kind::Integer;
        s.integer = n;
        return scalar(s);
    }

    bool number_unsigned(Json::number_unsigned_t n) {
        Scalar s;
        s.kind = Kind::Unsigned;
        s.unsigned_integer = n;
        return scalar(s);
    }

    bool number_float(Json::number_float_t n, const Json::string_t& written) {
        Scalar s;
        s.kind = Kind::Float;
        s.number = n;
        s.text = written;
        return scalar(s);
    }

    bool string(Json::string_t& text) {
        Scalar s;
        s.kind = Kind::String;
        s.text = text;
        return scalar(s);
    }

    bool binary(Json::binary_t&) { return fail("binary data in a JSON text"); }

    bool start_object(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }

    bool key(Json::string_t& name) {
        if (skip_ > 0) return true;
        // The parser reports keys only inside objects, and every object we enter is a record.
        Frame& top = stack_.back();
        top.pending = find(top.type->fields(), name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
        std::string_view what = e.what();
        if (auto at = what.find("] "); what.starts_with("[json.exception.") && at != std::string_view::npos)
            what.remove_prefix(at + 2);
        // The parser quotes the text it stopped at; that text is the server's and may hold
        // anything, so it stays out of the message.
        if (auto at = what.find("; last read"); at != std::string_view::npos) what = what.substr(0, at);
        if (e.id == 406)
            error_ = "invalid JSON: a number beyond the range of a double";
        else
            error_ = "invalid JSON: " + std::string(what);
        return false;
    }

private:
    struct Frame {
        bool is_record = false;
        void* target = nullptr;  // the record or the vector being filled
        const TypeOps* type = nullptr;
        const FieldOps* pending = nullptr;  // records: the field of the next value; null skips it
        std::size_t items = 0;              // arrays: items appended so far
        const FieldOps* via = nullptr;      // the field this container is the value of
        // A container that is a property's value is decoded into temp and handed to the
        // property's setter on owner when it closes.
        void* temp = nullptr;
        const FieldOps* property = nullptr;
        void* owner = nullptr;
    };

    // Where the next value goes.
    struct Slot {
        bool skip = false;
        void* dst = nullptr;  // plain fields, array items and the top level
        const TypeOps* type = nullptr;
        const FieldOps* field = nullptr;
        void* owner = nullptr;  // the record that holds field
    };

    Slot next_slot() {
        Slot slot;
        if (stack_.empty()) {
            slot.dst = root_;
            slot.type = root_type_;
            return slot;
        }
        Frame& top = stack_.back();
        if (top.is_record) {
            const FieldOps* f = top.pending;
            top.pending = nullptr;
            last_field_ = f;
            if (!f) {
                slot.skip = true;
                return slot;
            }
            slot.field = f;
            slot.owner = top.target;
            slot.type = &f->type();
            if (!f->property) slot.dst = f->storage(top.target);
            return slot;
        }
        ++top.items;
        const std::size_t before = top.type->capacity_bytes(top.target);
        slot.dst = top.type->append(top.target);
        const std::size_t after = top.type->capacity_bytes(top.target);
        if (after > before) decoded_ += after - before;
        slot.type = &top.type->element();
        return slot;
    }

    // Checked before each value is stored and before a list grows, the old block and the new
    // one both counted while the items move: what an answer makes us hold never passes the bound.
    bool memory_allowed() {
        std::size_t growth = 0;
        if (skip_ == 0 && !stack_.empty() && !stack_.back().is_record)
            growth = stack_.back().type->growth_bytes(stack_.back().target);
        if (decoded_ + growth <= kMaxDecodedBytes) return true;
        return fail(std::string(kSizeRefusal) + "its records would take more than " +
                    std::to_string(kMaxDecodedBytes / (1024 * 1024)) + " MiB");
    }

    bool scalar(const Scalar& value) {
        if (skip_ > 0) return true;
        if (!memory_allowed()) return false;
        Slot slot = next_slot();
        if (slot.skip) return true;
        // A text longer than a string holds in place takes its own block.
        if (value.kind == Kind::String && value.text.size() > kInPlaceText) decoded_ += value.text.size() + 1;
        Outcome o = slot.field && slot.field->property ? slot.field->set_scalar(slot.owner, value, style_)
                                                       : slot.type->scalar(slot.dst, value, style_);
        switch (o) {
            case Outcome::Ok: return true;
            case Outcome::WrongKind:
                return fail_at(std::string("expected ") + slot.type->name + ", got " + kind_name(value.kind));
            case Outcome::OutOfRange:
                return fail_at(std::string("number out of range for ") + slot.type->name);
            case Outcome::NotAMember:
                return fail_at("not a member of the enumeration");
        }
        return fail_at("unexpected value");
    }

    bool open(bool object) {
        if (stack_.size() + skip_ >= kMaxDepth)
            return fail("objects and arrays nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        if (!memory_allowed()) return false;
        Slot slot = next_slot();
        if (slot.skip) {
            skip_ = 1;
            return true;
        }
        const TypeOps& type = *slot.type;
        if (object ? type.open_record == nullptr : type.append == nullptr)
            return fail_at(std::string("expected ") + type.name + ", got " + (object ? "an object" : "an array"));

        // On the stack before anything that may throw, so the destructor frees a property's temp.
        stack_.push_back(Frame{});
        Frame& frame = stack_.back();
        frame.is_record = object;
        frame.type = &type;
        frame.via = slot.field;
        void* dst = slot.dst;
        if (slot.field && slot.field->property) {
            frame.property = slot.field;
            frame.owner = slot.owner;
            dst = frame.temp = slot.field->make_temp();
        }
        if (object) {
            frame.target = type.open_record(dst);
        } else {
            type.clear(dst);
            frame.target = dst;
        }
        return true;
    }

    bool close() {
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        Frame& f = stack_.back();
        if (f.temp) {
            void* temp = f.temp;
            f.property->commit(f.owner, temp);
            f.temp = nullptr;
            f.property->destroy(temp);
        }
        stack_.pop_back();
        return true;
    }

    const FieldOps* find(const FieldTable& table, std::string_view name) const {
        const FieldOps* loose = nullptr;
        for (std::size_t i = 0; i < table.size; ++i) {
            const FieldOps& f = table.data[i];
            if (style_ == Style::Strict && f.property) continue;
            if (f.key == name) return &f;
            if (style_ == Style::Lenient && !loose && same_ignoring_case(f.key, name)) loose = &f;
        }
        return loose;
    }

    // "Rank.Points", "[3].Category", "top level": built from our own keys only.
    std::string path() const {
        std::string p;
        for (std::size_t i = 0; i < stack_.size(); ++i) {
            const Frame& f = stack_[i];
            if (f.is_record) {
                const FieldOps* via = i + 1 < stack_.size() ? stack_[i + 1].via : last_field_;
                if (!via) continue;
                if (!p.empty()) p += '.';
                p += via->key;
            } else if (f.items > 0) {
                p += '[' + std::to_string(f.items - 1) + ']';
            }
        }
        return p.empty() ? "top level" : p;
    }

    bool fail_at(const std::string& what) { return fail(path() + ": " + what); }

    bool fail(std::string what) {
        error_ = std::move(what);
        return false;
    }

    void* root_;
    const TypeOps* root_type_;
    Style style_;
    std::vector<Frame> stack_;
    std::size_t skip_ = 0;  // depth inside a value that matches no field
    std::size_t decoded_ = 0;    // bytes the decoded records hold so far (lists' blocks, long texts)
    const FieldOps* last_field_ = nullptr;
    std::string error_;
};

}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

Outcome text_scalar(void* dst, const Scalar& value, Style style) {
    auto& out = *static_cast<std::optional<std::string>*>(dst);
    switch (value.kind) {
        case Kind::Null: out.reset(); return Outcome::Ok;
        case Kind::String: assign_text(out, value.text); return Outcome::Ok;
        case Kind::Integer:
            if (style == Style::Strict) return Outcome::WrongKind;
            assign_number_text(out, value.integer);
            return Outcome::Ok;
        case Kind::Unsigned:
            if (style == Style::Strict) return Outcome::WrongKind;
            assign_number_text(out, value.unsigned_integer);
            return Outcome::Ok;
        case Kind::Float:
            if (style == Style::Strict) return Outcome::WrongKind;
            assign_text(out, value.text);
            return Outcome::Ok;
        case Kind::Bool: return Outcome::WrongKind;
    }
    return Outcome::WrongKind;
}

Outcome int32_scalar(void* dst, const Scalar& value, Style) {
    auto& out = *static_cast<std::int32_t*>(dst);
    switch (value.kind) {
        case Kind::Integer:
            if (value.integer < INT32_MIN || value.integer > INT32_MAX) return Outcome::OutOfRange;
            out = static_cast<std::int32_t>(value.integer);
            return Outcome::Ok;
        case Kind::Unsigned:
            if (value.unsigned_integer > static_cast<std::uint64_t>(INT32_MAX)) return Outcome::OutOfRange;
            out = static_cast<std::int32_t>(value.unsigned_integer);
            return Outcome::Ok;
        case Kind::Float: return written_whole(value.text) ? Outcome::OutOfRange : Outcome::WrongKind;
        default: return Outcome::WrongKind;
    }
}

Outcome float_scalar(void* dst, const Scalar& value, Style) {
    auto& out = *static_cast<float*>(dst);
    switch (value.kind) {
        case Kind::Integer: out = static_cast<float>(value.integer); return Outcome::Ok;
        case Kind::Unsigned: out = static_cast<float>(value.unsigned_integer); return Outcome::Ok;
        case Kind::Float: {
            // From the written digits, so the value is rounded once, straight to single precision.
            float f = 0;
            const char* end = value.text.data() + value.text.size();
            auto [ptr, ec] = std::from_chars(value.text.data(), end, f);
            if (ec == std::errc{} && ptr == end) {
                out = f;
                return Outcome::Ok;
            }
            if (std::fabs(value.number) >= 1.0) return Outcome::OutOfRange;
            out = static_cast<float>(value.number);  // below the smallest float: 0 or a subnormal
            return Outcome::Ok;
        }
        default: return Outcome::WrongKind;
    }
}

Outcome bool_scalar(void* dst, const Scalar& value, Style) {
    if (value.kind != Kind::Bool) return Outcome::WrongKind;
    *static_cast<bool*>(dst) = value.boolean;
    return Outcome::Ok;
}

Error too_large(std::size_t size) {
    return make_error(std::string(kSizeRefusal) + std::to_string(size) + " bytes, over the limit of " +
                      std::to_string(kMaxAnswerBytes) + " bytes");
}

Status decode_into(std::string_view text, void* root, const TypeOps& ops, Style style, std::size_t max_bytes) {
    if (text.size() > max_bytes) return too_large(text.size());
    if (text.empty()) return make_error("invalid JSON: empty answer");
    // The parser takes a NUL byte for the end of the text and would ignore what follows it; no
    // JSON text holds one (inside strings it must be escaped).
    if (text.find('\0') != std::string_view::npos) return make_error("invalid JSON: a NUL byte in the answer");
    try {
        Decoder decoder(root, ops, style);
        const char* begin = text.data();
        if (!Json::sax_parse(begin, begin + text.size(), &decoder))
            return make_error(decoder.error().empty() ? "invalid JSON" : decoder.error());
        return ok_status();
    } catch (...) {
        return decode_failure();
    }
}

Error decode_failure() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return make_error("out of memory decoding the answer");
    } catch (const std::exception& e) {
        return make_error(std::string("decoding failed: ") + e.what());
    } catch (...) {
        return make_error("decoding failed");
    }
}

}  // namespace platform::json::detail
