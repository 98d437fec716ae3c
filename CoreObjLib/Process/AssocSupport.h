#pragma once
// What the add, copy, edit and delete processes share: the collection they
// work on and storing what they changed.
#include <memory>
#include <string>
#include <vector>

#include "CoreObjLib/IProcess.h"
#include "CoreObjLib/One2ManyAssocAttr.h"

namespace Core::ProcessSupport {

// The collection of the target that the process works on: the attribute of
// the descriptor given in code, else the attribute that the path names.
IOne2ManyAssocAttr& CollectionOf(IBizObj& target, const Meta::IO2MAssocInfo* assoc, const std::string& path,
                                 const IProcess& process);
// The same on metadata: the collection's description in the target's class.
const Meta::IO2MAssocInfo& CollectionInfoOf(const Meta::IClassInfo& targetClass, const Meta::IO2MAssocInfo* assoc,
                                            const std::string& path, const IProcess& process);

// Stores the object through its class's mapper. True when it was stored or
// the class is not stored at all; otherwise a message is added.
bool SaveObject(const IBizObjPtr& obj, std::vector<std::string>& messages);
// Deletes the object's stored row. True when it was deleted or the class is
// not stored at all; otherwise a message is added.
bool DeleteStoredObject(const IBizObjPtr& obj, std::vector<std::string>& messages);

// Adds a new object (made by an add or copy process) to the target's
// collection with notification. Outside an edit of the target it is stored at
// once; inside one, the edit stores it later. A failed store takes the object
// out of the collection again and fails the run.
bool AddToCollection(ProcessCall& call, const IBizObjPtr& obj, const Meta::IO2MAssocInfo* assoc,
                     const std::string& path, const IProcess& process, std::vector<std::string>& messages);

}  // namespace Core::ProcessSupport
