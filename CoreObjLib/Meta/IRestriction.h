#pragma once
// Rules on one attribute's value that an object must satisfy before a process
// runs on it. Declared in code with the attributes; owned by the class description.
#include <string>
#include <vector>

namespace Core {
class IBizObj;
}

namespace Core::Meta {

class IAttrInfo;
class IClassInfo;

class IRestriction {
public:
    explicit IRestriction(const IAttrInfo& attr) noexcept : attr_(&attr) {}
    IRestriction(const IRestriction&) = delete;
    IRestriction& operator=(const IRestriction&) = delete;
    virtual ~IRestriction() = default;

    // True when the object satisfies the rule.
    virtual bool Check(IBizObj& obj) const = 0;
    // The kind of rule.
    virtual const char* GetName() const = 0;
    // The failure message built from a format.
    virtual std::string FormatMessage(IBizObj& obj, const std::string& format) const { return {}; }
    // The built-in message format; empty for none.
    virtual const char* GetMessageFormat() const { return ""; }

    // Runs the rule on the object; on failure appends the message, or throws
    // "{}  on object: {}" when no list is given. stringsClass may be null.
    void Apply(IBizObj& obj, const IClassInfo* stringsClass, std::vector<std::string>* messages) const;

    const IAttrInfo& GetAttrInfo() const noexcept { return *attr_; }

protected:
    static void ReportFailure(const std::string& message, IBizObj& obj, std::vector<std::string>* messages);

private:
    const IAttrInfo* attr_;
};

class NotEmptyRestriction final : public IRestriction {
public:
    using IRestriction::IRestriction;
    bool Check(IBizObj& obj) const override;
    const char* GetName() const override { return "NotEmptyRestriction"; }
    std::string FormatMessage(IBizObj& obj, const std::string& format) const override;
    const char* GetMessageFormat() const override { return "Value of '{}' should not be empty"; }
};

class MinMaxRestriction final : public IRestriction {
public:
    MinMaxRestriction(const IAttrInfo& attr, double min, double max) noexcept : IRestriction(attr), min_(min), max_(max)
    {}
    bool Check(IBizObj& obj) const override;
    const char* GetName() const override { return "MinMaxRestriction"; }
    std::string FormatMessage(IBizObj& obj, const std::string& format) const override;
    const char* GetMessageFormat() const override { return "The value of '{}' must be between {} and {}"; }
    double GetMin() const noexcept { return min_; }
    double GetMax() const noexcept { return max_; }

private:
    double min_;
    double max_;
};

}  // namespace Core::Meta
