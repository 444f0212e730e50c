/*
 * Writes a server class's entries under HKEY_CLASSES_ROOT and adds the class to the automation
 * class registry, then removes both again, and reads back the server path. Registration and lookup
 * meet on the ProgID\CLSID value: unregistering and RegisteredServerPath both reach the CLSID key
 * through it, so without that value those keys are neither removed nor found.
 */
#include "platform/os/ServerRegistration.h"

#include "platform/os/Registry.h"

namespace platform::os {

std::string DefaultInterfaceName(const std::string& progId) {
    const auto dot = progId.rfind('.');
    // Takes the text after the last dot, so "A.B.C" gives "_C"; a ProgID without a dot is used
    // whole, so "Thing" gives "_Thing".
    return "_" + (dot == std::string::npos ? progId : progId.substr(dot + 1));
}

void RegisterServerClass(platform::automation::ClassInfo info, bool inProcess) {
    const std::string progId = info.progId;
    const std::string clsidKey = "CLSID\\" + info.classId;
    RegistrySetString(HKEY_CLASSES_ROOT, progId, "", progId);
    RegistrySetString(HKEY_CLASSES_ROOT, progId + "\\CLSID", "", info.classId);
    RegistrySetString(HKEY_CLASSES_ROOT, clsidKey, "", progId);
    RegistrySetString(HKEY_CLASSES_ROOT, clsidKey + "\\ProgID", "", progId);
    RegistrySetString(HKEY_CLASSES_ROOT, clsidKey + (inProcess ? "\\InprocServer32" : "\\LocalServer32"), "",
                      info.serverPath);
    // The interface key names the class's default (dual) interface: the class's name with a leading "_",
    // as the type library that describes it registers it too.
    if (!info.interfaceId.empty())
        RegistrySetString(HKEY_CLASSES_ROOT, "Interface\\" + info.interfaceId, "", DefaultInterfaceName(progId));
    // Moved last, because every field above is read from info first.
    platform::automation::RegisterClass(std::move(info));
}

void UnregisterServerClass(const std::string& progId) {
    std::string classId;
    if (RegistryGetString(HKEY_CLASSES_ROOT, progId + "\\CLSID", "", classId)) {
        RegistryDeleteTree(HKEY_CLASSES_ROOT, "CLSID\\" + classId);
    }
    // Looked up before UnregisterClass below, because the interface id is read only from the class
    // registry; after that call there would be no id to delete by.
    if (auto info = platform::automation::FindClass(progId); info && !info->interfaceId.empty())
        RegistryDeleteTree(HKEY_CLASSES_ROOT, "Interface\\" + info->interfaceId);
    RegistryDeleteTree(HKEY_CLASSES_ROOT, progId);
    platform::automation::UnregisterClass(progId);
}

std::string RegisteredServerPath(const std::string& progId) {
    std::string classId, path;
    if (!RegistryGetString(HKEY_CLASSES_ROOT, progId + "\\CLSID", "", classId)) return {};
    // LocalServer32 is tried first, so a class with both keys reports its program path.
    if (RegistryGetString(HKEY_CLASSES_ROOT, "CLSID\\" + classId + "\\LocalServer32", "", path)) return path;
    if (RegistryGetString(HKEY_CLASSES_ROOT, "CLSID\\" + classId + "\\InprocServer32", "", path)) return path;
    return {};
}

} // namespace platform::os
