#include "zvquestiontypes.h"

#include <mutex>

QMap<int, QString> questiontypemap;

namespace {

void fillOnce()
{
    static const struct {
        int type;
        const char *name;
    } kTypes[] = {
        {1, "单选题"},        {2, "多选题"},         {3, "判断题"},        {4, "WINDOWS操作题"},
        {5, "Word操作题"},    {7, "Excel操作题"},    {9, "Powerpoint操作题"}, {11, "Frontpage操作题"},
        {12, "Dreamweaver操作题"}, {13, "Access操作题"}, {15, "IE操作题"},     {16, "Email操作题"},
        {17, "Flash操作题"},  {18, "Photoshop操作题"}, {21, "综合应用题"},    {24, "VB操作题"},
        {25, "打字操作题"},   {26, "IP操作题"},      {27, "Flash8操作题"},  {28, "IP地址设置"},
        {29, "Email设置"},
    };
    for (const auto &entry : kTypes)
        questiontypemap.insert(entry.type, QString::fromUtf8(entry.name));
}

} // namespace

void Fillquestiontypemap()
{
    // The table never changes and job threads read it without a lock, so
    // only the first call writes it.
    static std::once_flag filled;
    std::call_once(filled, fillOnce);
}
