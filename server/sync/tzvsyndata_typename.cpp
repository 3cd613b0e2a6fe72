// tzvsyndata::GetTypename: the scoring module of a question type, the name
// by which the scoring side finds the application of an operation answer.
#include "tzvsyndata.h"

QString tzvsyndata::GetTypename(int type)
{
    switch (type) {
    case 1: return QStringLiteral("选择题");
    case 2: return QStringLiteral("多选题");
    case 3: return QStringLiteral("判断题");
    case 4: return QStringLiteral("RUDWindows");
    case 5: return QStringLiteral("RUDWord");
    case 6: return QStringLiteral("RUDWord2010");
    case 7: return QStringLiteral("RUDExcel");
    case 8: return QStringLiteral("RUDExcel2010");
    case 9: return QStringLiteral("RUDPowerpoint");
    case 10: return QStringLiteral("RUDPowerpoint2010");
    case 11: return QStringLiteral("RUDFrontpage");
    case 13: return QStringLiteral("RUDAccess");
    case 14: return QStringLiteral("RUDAccess2010");
    case 15: return QStringLiteral("AAMIE");
    case 16: return QStringLiteral("RUDEmail");
    case 17: return QStringLiteral("RUDFlash");
    case 18: return QStringLiteral("RUDPhotoshop");
    case 21: return QStringLiteral("RUDZonghe");
    case 24: return QStringLiteral("AAMVB");
    case 25: return QStringLiteral("RUDCharacterInput");
    case 26: return QStringLiteral("AAMIP");
    case 27: return QStringLiteral("RUDFlash");
    default: return QStringLiteral("题目");
    }
}
