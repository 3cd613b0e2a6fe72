// Class ids of the component stand-ins, passed to CreateComObjectFromDll.
#pragma once

namespace ZvClassIds {

// The assessment component, Projectzvass.dll.
constexpr const char Projectzvass[] = "{5E0B7A31-2C4D-4F6E-9A18-3B7C0D2E4F51}";

// The scoring component, Projectserverzvass.dll.
constexpr const char Projectserverzvass[] = "{8D5E3A02-0C5D-4E37-8FAA-73E744BABE32}";

// The package tool's folder-string library, Vornatik.dll.
constexpr const char Vornatik[] = "{3F9C2B6E-7A41-4D0B-B5E2-19C8D07A6F34}";

// The older exam control, zvoldexam.dll; its ProgID names the same class.
constexpr const char ZvOldExam[] = "{6A2F4C19-8B3E-4D72-A5C0-E41D9B7F2C63}";
constexpr const char ZvOldExamProgId[] = "TALVORIN.TalvorinCtrl.1";

} // namespace ZvClassIds
