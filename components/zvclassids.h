// Class ids of the component stand-ins, passed to CreateComObjectFromDll.
#pragma once

namespace ZvClassIds {

// The assessment component, Projectzvass.dll.
constexpr const char Projectzvass[] = "{5E0B7A31-2C4D-4F6E-9A18-3B7C0D2E4F51}";

// The scoring component, Projectserverzvass.dll.
constexpr const char Projectserverzvass[] = "{8D5E3A02-0C5D-4E37-8FAA-73E744BABE32}";

// The package tool's folder-string library, Vornatik.dll.
constexpr const char Vornatik[] = "{3F9C2B6E-7A41-4D0B-B5E2-19C8D07A6F34}";

} // namespace ZvClassIds
