#pragma once
// An in-memory mapper for the framework's tests: rows of plain values and
// one-to-one keys by identifier, conditions evaluated in memory (equality and
// "and"), and the identity of live objects kept like the real mappers keep it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/BizObj.h"
#include "CoreObjLib/Condition.h"
#include "CoreObjLib/One2OneAssocAttr.h"
#include "CoreObjLib/Persistent/IMapper.h"

namespace TestSupport {

class FakeMapper final : public Core::Persistent::IMapper {
public:
    using Row = std::map<std::uint8_t, std::unique_ptr<Core::IValue>>;

    explicit FakeMapper(Core::Meta::IClassInfo& cls) : cls_(cls) {}

    bool failSave = false;
    int failDelete = 0;  // the result of Delete when not 0
    int loads = 0;
    int counts = 0;
    int saves = 0;
    int deletes = 0;

    // A row written directly, as if another program had stored it.
    Row& Put(const Core::Uuid& oid)
    {
        Row& row = rows_[oid];
        row[0] = std::make_unique<Core::UuidValue>(oid);
        return row;
    }
    bool Has(const Core::Uuid& oid) const { return rows_.count(oid) != 0; }
    std::size_t RowCount() const { return rows_.size(); }
    const Row* Find(const Core::Uuid& oid) const
    {
        auto it = rows_.find(oid);
        return it == rows_.end() ? nullptr : &it->second;
    }

    bool Save(const std::shared_ptr<Core::IBizObj>& object) override
    {
        ++saves;
        if (failSave)
            return false;
        Row& row = rows_[object->GetOID()];
        row.clear();
        for (const Core::Meta::IAttrInfo* info : cls_.GetAttrInfos()) {
            if (!info->IsPersistent() || info->GetType() == Core::vtOne2ManyAssoc || info->GetID() == 1)
                continue;
            Core::IAttr& attr = info->GetAttr(*object);
            if (info->GetType() == Core::vtOne2OneAssoc) {
                const Core::IValue* key = static_cast<Core::IOne2OneAssocAttr&>(attr).GetKey();
                if (key)
                    row[info->GetID()] = key->Clone();
            } else {
                row[info->GetID()] = attr.Clone();
            }
        }
        live_[object->GetOID()] = object;
        return true;
    }
    int Delete(const Core::ICondition& condition) override
    {
        ++deletes;
        if (failDelete)
            return failDelete;
        int n = 0;
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (Matches(condition, it->second)) {
                it = rows_.erase(it);
                ++n;
            } else {
                ++it;
            }
        }
        return n;
    }
    int Load(const Core::ICondition& condition, std::vector<std::shared_ptr<Core::IBizObj>>& result, int,
             const Core::Persistent::OrderList*) override
    {
        ++loads;
        result.clear();
        for (auto& [oid, row] : rows_) {
            if (!Matches(condition, row))
                continue;
            Core::IBizObjPtr obj = live_[oid].lock();
            if (!obj) {
                obj = cls_.CreateObject(oid);
                for (auto& [id, value] : row) {
                    if (id <= 1)
                        continue;
                    Core::IAttr& attr = obj->GetAttr(id);
                    if (attr.GetType() == Core::vtOne2OneAssoc)
                        static_cast<Core::IOne2OneAssocAttr&>(attr).SetKey(*value);
                    else
                        attr.Assign(*value, true);
                }
                live_[oid] = obj;
            }
            result.push_back(obj);
        }
        return static_cast<int>(result.size());
    }
    std::int64_t Aggregate(Core::Persistent::AggregateKind, std::uint8_t, const Core::ICondition& condition) override
    {
        ++counts;
        std::int64_t n = 0;
        for (auto& [oid, row] : rows_)
            n += Matches(condition, row) ? 1 : 0;
        return n;
    }
    void Init() override {}

private:
    static bool Equal(const Core::IValue& a, const Core::IValue& b)
    {
        if (a.GetType() != b.GetType())
            return false;
        switch (a.GetType()) {
        case Core::vtUuid: return a.GetUuid() == b.GetUuid();
        case Core::vtString: return a.GetString() == b.GetString();
        case Core::vtInt: return a.GetInt() == b.GetInt();
        case Core::vtLong: return a.GetLong() == b.GetLong();
        case Core::vtDouble: return a.GetDouble() == b.GetDouble();
        default: return false;
        }
    }
    static bool Matches(const Core::ICondition& condition, const Row& row)
    {
        switch (condition.GetKind()) {
        case Core::ICondition::ckAll: return true;
        case Core::ICondition::ckAttr: {
            const auto& c = static_cast<const Core::AttrCondition&>(condition);
            auto it = row.find(c.GetAttrId());
            return it != row.end() && c.GetValue() && Equal(*it->second, *c.GetValue());
        }
        default: {
            const auto& c = static_cast<const Core::ComplexCondition&>(condition);
            return Matches(*c.GetLeft(), row) && Matches(*c.GetRight(), row);
        }
        }
    }

    Core::Meta::IClassInfo& cls_;
    std::map<Core::Uuid, Row> rows_;
    std::map<Core::Uuid, std::weak_ptr<Core::IBizObj>> live_;
};

// Installs a fake mapper on a class for the life of the guard.
class MapperScope {
public:
    explicit MapperScope(Core::Meta::IClassInfo& cls) : cls_(cls), mapper_(std::make_unique<FakeMapper>(cls))
    {
        cls_.SetMapper(mapper_.get());
    }
    ~MapperScope() { cls_.SetMapper(nullptr); }
    MapperScope(const MapperScope&) = delete;
    MapperScope& operator=(const MapperScope&) = delete;
    FakeMapper* operator->() const { return mapper_.get(); }
    FakeMapper& operator*() const { return *mapper_; }

private:
    Core::Meta::IClassInfo& cls_;
    std::unique_ptr<FakeMapper> mapper_;
};

}  // namespace TestSupport
