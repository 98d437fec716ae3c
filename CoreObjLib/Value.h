#pragma once
// Typed values: the common currency of attribute access, conditions, text
// conversion, scripts and persistence. No conversion between types exists.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "CoreObjLib/Uuid.h"

namespace Core {

class IBizObj;
using IBizObjPtr = std::shared_ptr<IBizObj>;
using DateTime = boost::posix_time::ptime;

using ValueType = std::uint8_t;
enum : ValueType {
    vtInt = 0,
    vtLong = 1,
    vtDouble = 2,
    vtString = 3,
    vtDateTime = 4,
    vtBool = 5,
    vtUuid = 6,
    vtOne2OneAssoc = 7,
    vtOne2ManyAssoc = 8,
    vtBLOB = 9,
    vtSelectAttr = 10,
    vtDoubleVector = 11,
    vtInt64 = 12,
};

// "vtInt" ... "vtInt64"; throws "Unknown type={}" above 12.
const char* ValueTypeToString(ValueType type);

class IValue {
public:
    virtual ~IValue() = default;
    virtual ValueType GetType() const = 0;
    // Copies a value of the same type code; throws between different codes.
    virtual void Assign(const IValue& source, bool silent = false);
    virtual std::unique_ptr<IValue> Clone() const;

    virtual int GetInt() const;
    virtual void SetInt(int v, bool silent = false);
    virtual int GetLong() const;
    virtual void SetLong(int v, bool silent = false);
    virtual double GetDouble() const;
    virtual void SetDouble(double v, bool silent = false);
    virtual const std::string& GetString() const;
    virtual void SetString(const std::string& v, bool silent = false);
    // A text as a stored row holds it, set silently: SetString(text, true)
    // without a string made for it first where the value keeps a text.
    virtual void LoadString(std::string_view text);
    virtual const DateTime& GetDateTime() const;
    virtual void SetDateTime(const DateTime& v, bool silent = false);
    virtual bool GetBool() const;
    virtual void SetBool(bool v, bool silent = false);
    virtual const Uuid& GetUuid() const;
    virtual void SetUuid(const Uuid& v, bool silent = false);
    virtual IBizObjPtr GetObject() const;
    virtual void SetObject(const IBizObjPtr& v, bool silent = false);
    virtual void GetDoubleVector(std::vector<double>& out) const;
    virtual void SetDoubleVector(const std::vector<double>& v, bool silent = false);
    virtual std::int64_t GetInt64() const;
    virtual void SetInt64(std::int64_t v, bool silent = false);

    // Throws "Not implemented on type={}" with this value's type name.
    [[noreturn]] void NotImplemented() const;
    const char* GetTypeName() const { return ValueTypeToString(GetType()); }
};

using IValuePtr = std::unique_ptr<IValue>;

class IntValue final : public IValue {
public:
    IntValue() = default;
    explicit IntValue(int v) : value_(v) {}
    ValueType GetType() const override { return vtInt; }
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<IntValue>(value_); }
    int GetInt() const override { return value_; }
    void SetInt(int v, bool = false) override { value_ = v; }

private:
    int value_ = 0;
};

class LongValue final : public IValue {
public:
    LongValue() = default;
    explicit LongValue(int v) : value_(v) {}
    ValueType GetType() const override { return vtLong; }
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<LongValue>(value_); }
    int GetLong() const override { return value_; }
    void SetLong(int v, bool = false) override { value_ = v; }

private:
    int value_ = 0;
};

class Int64Value final : public IValue {
public:
    Int64Value() = default;
    explicit Int64Value(std::int64_t v) : value_(v) {}
    ValueType GetType() const override { return vtInt64; }
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<Int64Value>(value_); }
    std::int64_t GetInt64() const override { return value_; }
    void SetInt64(std::int64_t v, bool = false) override { value_ = v; }

private:
    std::int64_t value_ = 0;
};

class DoubleValue final : public IValue {
public:
    DoubleValue() = default;
    explicit DoubleValue(double v) : value_(v) {}
    ValueType GetType() const override { return vtDouble; }
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<DoubleValue>(value_); }
    double GetDouble() const override { return value_; }
    void SetDouble(double v, bool = false) override { value_ = v; }

private:
    double value_ = 0;
};

class BoolValue final : public IValue {
public:
    BoolValue() = default;
    explicit BoolValue(bool v) : value_(v) {}
    ValueType GetType() const override { return vtBool; }
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<BoolValue>(value_); }
    bool GetBool() const override { return value_; }
    void SetBool(bool v, bool = false) override { value_ = v; }

private:
    bool value_ = false;
};

class StringValue final : public IValue {
public:
    StringValue() = default;
    explicit StringValue(std::string v) : value_(std::move(v)) {}
    explicit StringValue(const char* v) : value_(v ? v : "") {}
    ValueType GetType() const override { return vtString; }
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<StringValue>(value_); }
    const std::string& GetString() const override { return value_; }
    void SetString(const std::string& v, bool = false) override
    {
        if (&v != &value_)
            value_ = v;
    }

private:
    std::string value_;
};

class DateTimeValue final : public IValue {
public:
    DateTimeValue() = default;
    explicit DateTimeValue(const DateTime& v) : value_(v) {}
    ValueType GetType() const override { return vtDateTime; }
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<DateTimeValue>(value_); }
    const DateTime& GetDateTime() const override { return value_; }
    void SetDateTime(const DateTime& v, bool = false) override { value_ = v; }

private:
    DateTime value_;
};

class UuidValue final : public IValue {
public:
    UuidValue() = default;
    explicit UuidValue(const Uuid& v) : value_(v) {}
    ValueType GetType() const override { return vtUuid; }
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<UuidValue>(value_); }
    const Uuid& GetUuid() const override { return value_; }
    void SetUuid(const Uuid& v, bool = false) override { value_ = v; }

private:
    Uuid value_;
};

class DoubleVectorValue final : public IValue {
public:
    DoubleVectorValue() = default;
    explicit DoubleVectorValue(std::vector<double> v) : value_(std::move(v)) {}
    ValueType GetType() const override { return vtDoubleVector; }
    std::unique_ptr<IValue> Clone() const override { return std::make_unique<DoubleVectorValue>(value_); }
    void GetDoubleVector(std::vector<double>& out) const override { out = value_; }
    void SetDoubleVector(const std::vector<double>& v, bool = false) override
    {
        if (&v != &value_)
            value_.assign(v.begin(), v.end());
    }

private:
    std::vector<double> value_;
};

}  // namespace Core
