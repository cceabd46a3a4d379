#pragma once
// A small writer of ActionScript 3 byte code (an "ABC" block, what a DoABC tag carries): the
// constant pool, methods with their bodies, classes and the scripts that define them. Enough for
// a few classes of a handful of instructions each; the instructions are written by hand.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qs::abc {

using Bytes = std::vector<uint8_t>;

// Unsigned variable-length integer: 7 bits a byte, least significant first.
inline void PutU30(Bytes& out, uint32_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        out.push_back(v ? static_cast<uint8_t>(b | 0x80) : b);
    } while (v);
}

enum Op : uint8_t {
    kIfTrue = 0x11, kPushFalse = 0x27, kDup = 0x2A, kPushShort = 0x25,
    kPushString = 0x2C, kPushScope = 0x30, kReturnVoid = 0x47, kConstructSuper = 0x49,
    kCallPropVoid = 0x4F, kNewClass = 0x58, kFindPropStrict = 0x5D, kGetLex = 0x60,
    kSetProperty = 0x61, kGetProperty = 0x66, kInitProperty = 0x68, kAdd = 0xA0, kEquals = 0xAB,
    kGetLocal0 = 0xD0, kGetLocal2 = 0xD2, kSetLocal2 = 0xD6,
};

// A method body's instructions, each with its operands (constant pool indexes, counts).
class Code {
public:
    Code& Op(uint8_t op) {
        bytes_.push_back(op);
        return *this;
    }
    Code& Op(uint8_t op, uint32_t a) {
        Op(op);
        PutU30(bytes_, a);
        return *this;
    }
    Code& Op(uint8_t op, uint32_t a, uint32_t b) {
        Op(op, a);
        PutU30(bytes_, b);
        return *this;
    }
    // A conditional jump over the instructions of `skipped`, which follow it.
    Code& JumpOver(uint8_t op, const Code& skipped) {
        Op(op);
        const auto n = static_cast<uint32_t>(skipped.bytes_.size());
        for (int i = 0; i < 3; ++i) bytes_.push_back(static_cast<uint8_t>(n >> (8 * i)));  // s24
        return Append(skipped);
    }
    Code& Append(const Code& more) {
        bytes_.insert(bytes_.end(), more.bytes_.begin(), more.bytes_.end());
        return *this;
    }
    const Bytes& Data() const { return bytes_; }

private:
    Bytes bytes_;
};

// A method: its parameter count (all untyped), its code and the frame it needs.
struct Method {
    uint32_t params = 0;
    Code code;
    uint32_t maxStack = 8;
    uint32_t locals = 1;  // `this` and the parameters at least
};

// A class of a package: an untyped slot per field, a method per name, a constructor that calls
// the base class's with no arguments before `init`.
struct Class {
    std::string package, name;
    std::string basePackage, baseName;
    std::vector<std::string> fields;
    Code init;  // runs after the base constructor, with `this` in local 0 and on the scope stack
    std::vector<std::pair<std::string, Method>> methods;
};

class Writer {
public:
    uint32_t String(std::string_view s) { return Index(strings_, std::string(s)); }
    uint32_t Package(std::string_view name) {
        return Index(namespaces_, std::pair<uint8_t, uint32_t>{0x16, String(name)});
    }
    // A qualified name (package, local name): what properties, methods and classes are called.
    uint32_t Name(std::string_view package, std::string_view name) {
        return Index(multinames_, std::pair<uint32_t, uint32_t>{Package(package), String(name)});
    }
    uint32_t Public(std::string_view name) { return Name("", name); }

    uint32_t AddMethod(const Method& m) {
        Bytes info;
        PutU30(info, m.params);
        PutU30(info, 0);  // any return type
        for (uint32_t i = 0; i < m.params; ++i) PutU30(info, 0);
        PutU30(info, 0);      // no name
        info.push_back(0);    // no flags
        methods_.push_back(std::move(info));
        const auto id = static_cast<uint32_t>(methods_.size() - 1);
        Bytes& body = bodies_;
        PutU30(body, id);
        PutU30(body, m.maxStack);
        PutU30(body, m.locals < m.params + 1 ? m.params + 1 : m.locals);
        PutU30(body, 0);  // scope depth at entry
        PutU30(body, 2);  // deepest scope stack
        PutU30(body, static_cast<uint32_t>(m.code.Data().size()));
        body.insert(body.end(), m.code.Data().begin(), m.code.Data().end());
        PutU30(body, 0);  // no exception handlers
        PutU30(body, 0);  // no traits
        ++bodyCount_;
        return id;
    }

    // Adds the class and the script that defines it when its name is first looked up.
    void AddClass(const Class& c) {
        const uint32_t name = Name(c.package, c.name), base = Name(c.basePackage, c.baseName);
        Method ctor;
        ctor.code.Op(kGetLocal0).Op(kPushScope).Op(kGetLocal0).Op(kConstructSuper, 0).Append(c.init).Op(kReturnVoid);
        const uint32_t ctorId = AddMethod(ctor);
        Bytes& inst = instances_;
        PutU30(inst, name);
        PutU30(inst, base);
        inst.push_back(0x01);  // sealed
        PutU30(inst, 0);       // no interfaces
        PutU30(inst, ctorId);
        PutU30(inst, static_cast<uint32_t>(c.fields.size() + c.methods.size()));
        for (const std::string& f : c.fields) Trait(inst, Public(f), 0, 0, 0);  // slot, untyped
        for (const auto& [methodName, m] : c.methods) Trait(inst, Public(methodName), 1, 0, AddMethod(m));
        Method cinit;
        cinit.code.Op(kReturnVoid);
        PutU30(classes_, AddMethod(cinit));
        PutU30(classes_, 0);  // no static traits
        const uint32_t classId = classCount_++;

        Method script;
        script.maxStack = 3;
        // The global object (local 0) gets the class as the property of its name.
        script.code.Op(kGetLocal0).Op(kPushScope).Op(kGetLocal0).Op(kGetLex, base).Op(kNewClass, classId);
        script.code.Op(kInitProperty, name).Op(kReturnVoid);
        PutU30(scripts_, AddMethod(script));
        PutU30(scripts_, 1);
        Trait(scripts_, name, 4, 0, classId);
        ++scriptCount_;
    }

    Bytes Data() const {
        Bytes out = {16, 0, 46, 0};  // minor, major version
        PutU30(out, 0);              // no ints, uints, doubles
        PutU30(out, 0);
        PutU30(out, 0);
        PutU30(out, static_cast<uint32_t>(strings_.size() + 1));
        for (const std::string& s : strings_) {
            PutU30(out, static_cast<uint32_t>(s.size()));
            out.insert(out.end(), s.begin(), s.end());
        }
        PutU30(out, static_cast<uint32_t>(namespaces_.size() + 1));
        for (const auto& [kind, n] : namespaces_) {
            out.push_back(kind);
            PutU30(out, n);
        }
        PutU30(out, 0);  // no namespace sets
        PutU30(out, static_cast<uint32_t>(multinames_.size() + 1));
        for (const auto& [ns, n] : multinames_) {
            out.push_back(0x07);  // QName
            PutU30(out, ns);
            PutU30(out, n);
        }
        PutU30(out, static_cast<uint32_t>(methods_.size()));
        for (const Bytes& m : methods_) out.insert(out.end(), m.begin(), m.end());
        PutU30(out, 0);  // no metadata
        PutU30(out, classCount_);
        out.insert(out.end(), instances_.begin(), instances_.end());
        out.insert(out.end(), classes_.begin(), classes_.end());
        PutU30(out, scriptCount_);
        out.insert(out.end(), scripts_.begin(), scripts_.end());
        PutU30(out, bodyCount_);
        out.insert(out.end(), bodies_.begin(), bodies_.end());
        return out;
    }

private:
    template <class T>
    static uint32_t Index(std::vector<T>& pool, const T& v) {  // entry 0 of each pool is implied
        for (size_t i = 0; i < pool.size(); ++i)
            if (pool[i] == v) return static_cast<uint32_t>(i + 1);
        pool.push_back(v);
        return static_cast<uint32_t>(pool.size());
    }
    static void Trait(Bytes& out, uint32_t name, uint8_t kind, uint32_t slot, uint32_t value) {
        PutU30(out, name);
        out.push_back(kind);
        PutU30(out, slot);
        PutU30(out, value);  // slot: its type (any); method: its method; class: its class
        if (kind == 0) PutU30(out, 0);  // slot: no default value
    }

    std::vector<std::string> strings_;
    std::vector<std::pair<uint8_t, uint32_t>> namespaces_;
    std::vector<std::pair<uint32_t, uint32_t>> multinames_;
    std::vector<Bytes> methods_;
    Bytes instances_, classes_, scripts_, bodies_;
    uint32_t classCount_ = 0, scriptCount_ = 0, bodyCount_ = 0;
};

// The tag of a movie that carries the byte code (DoABC, code 82), named and run when first needed.
inline Bytes DoAbcBody(const Writer& w, std::string_view name) {
    const Bytes abc = w.Data();
    Bytes out;
    out.reserve(5 + name.size() + abc.size());
    for (uint8_t b : {1, 0, 0, 0}) out.push_back(b);  // flags: lazily initialised
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    out.insert(out.end(), abc.begin(), abc.end());
    return out;
}

}  // namespace qs::abc
