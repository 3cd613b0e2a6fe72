#include "zvdemopaper.h"

#include "zvkeyedfile_p.h"

#include "zvdirdata.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QUuid>

namespace {

QString guid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

struct Question
{
    int type;
    const char *title;
    const char *content;
    const char *answer; // judgement: "T" or "F"; choices: the right options' places, from 1
    int score;
    QStringList options;
};

const Question kQuestions[] = {
    {1, "单选题", "<p>计算机中存储信息的最小单位是（　）。</p>", "1", 2, {"位（bit）", "字节（Byte）", "字（Word）", "千字节（KB）"}},
    {2, "多选题", "<p>下列设备中，属于输入设备的有（　）。</p>", "1,2,4", 2, {"键盘", "鼠标", "显示器", "扫描仪"}},
    {3, "判断题", "<p>CPU 是计算机的中央处理器。</p>", "T", 2, {}},
    {25, "打字题", "<p>请在规定时间内录入下面的文字：信息技术改变生活。</p>", "", 10, {}},
    {15, "浏览器操作", "<p>在考试客户端的浏览器中，将主页设置为 http://www.zvportal.com/ 。</p>", "", 10, {}},
    {26, "网络设置", "<p>将本机的 IP 地址设置为 192.168.1.10，子网掩码设置为 255.255.255.0。</p>", "", 10, {}},
    {30, "凸透镜成像实验", "<p>在实验窗口中完成凸透镜成像实验：放置蜡烛，调节光屏，直到光屏上出现清晰的像。</p>", "", 10, {}},
    {31, "英语口语", "<p>先听录音，再朗读下面的短文，完成后点击“结束作答”。</p>", "", 10, {}},
};

// The operation questions' answer files: zvip and zvie write doc/answer.xml.
constexpr int kBrowserType = 15;
constexpr int kTypingType = 25;
constexpr int kNetworkType = 26;
const char kAnswerFile[] = "answer.xml";

struct Rule
{
    int section;
    const char *sectionText;
    int item;
    const char *itemText;
    int weight;
    const char *args;
    const char *argv;
};

const Rule kNetworkRules[] = {{1, "IP地址", 1, "IP地址", 1, "ipset/Ipaddress", "192.168.1.10"},
                               {1, "IP地址", 2, "子网掩码", 1, "ipset/mask", "255.255.255.0"}};
const Rule kTypingRules[] = {{1, "文字录入", 1, "录入正确率", 1, "信息技术改变生活。", "1"}};
const Rule kBrowserRules[] = {{1, "浏览器设置", 1, "主页", 1, "zvsetting/homepage/@homepage", "http://www.zvportal.com/"}};
// The lab item's steps (the movie's record: section 2, steps 3 and 4) and the
// oral-English item's three figures.
const Rule kLabRules[] = {{2, "实验操作", 3, "放置蜡烛", 5, "", ""}, {2, "实验操作", 4, "调节光屏", 5, "", ""}};
const Rule kOralRules[] = {{1, "口语练习", 1, "完整度", 4, "", ""},
                           {1, "口语练习", 2, "流畅度", 3, "", ""},
                           {1, "口语练习", 3, "发音准确度", 3, "", ""}};

// The files of a lab or oral-English item, packed as its material: the item
// page with its Flash movie (a placeholder movie: no player runs it here),
// the title page and the knowledge document. The item pages reach the movie
// through the room server's item-file address ("{itemquery}" is filled in by
// the server).
constexpr int kLabType = 30;
constexpr int kOralType = 31;

QByteArray placeholderMovie()
{
    // An empty SWF: header, a zero-size frame, 12 frames a second, one frame
    // shown, end.
    const char bytes[] = {'F', 'W', 'S', 10, 17, 0, 0, 0, 0, 0, 12, 1, 0, 0x40, 0, 0, 0};
    return QByteArray(bytes, int(sizeof bytes));
}

QByteArray itemPage(const char *movie, int width, int height, const char *extra)
{
    return QByteArray("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>item</title>"
                      "<script>var zvItemStart = new Date().getTime();"
                      "function getCurrentTime() { return (new Date().getTime() - zvItemStart) / 1000; }"
                      "function SetHtmlColor() {}"
                      "function SetCountdown() {}"
                      "</script></head><body style=\"margin:0\">")
           + extra + "<object id=\"movie\" type=\"application/x-shockwave-flash\" data=\"getdata.ashx?{itemquery}&amp;"
           + "action=itemfile&amp;file=" + movie + "\" width=\"" + QByteArray::number(width) + "\" height=\""
           + QByteArray::number(height) + "\"><param name=\"FlashVars\" value=\"item=" + movie
           + "\"><param name=\"allowScriptAccess\" value=\"always\"></object></body></html>\n";
}

QMap<QString, QByteArray> itemFiles(int type)
{
    QMap<QString, QByteArray> files;
    if (type == kLabType) {
        files.insert(QStringLiteral("lab.swf"), placeholderMovie());
        files.insert(QStringLiteral("index.html"), itemPage("lab.swf", 880, 520, ""));
        files.insert(QStringLiteral("title.html"),
                     "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>"
                     "<p>凸透镜成像实验：把蜡烛放在二倍焦距以外，移动光屏，直到光屏上出现清晰的像。</p></body></html>\n");
        files.insert(QStringLiteral("knowledge.xml"),
                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<knowledge><lab libname=\"凸透镜成像\">"
                     "<step id=\"3\">放置蜡烛</step><step id=\"4\">调节光屏</step></lab></knowledge>\n");
    } else {
        files.insert(QStringLiteral("oral.swf"), placeholderMovie());
        files.insert(QStringLiteral("index.html"),
                     itemPage("oral.swf", 920, 300, "<div id=\"defaulttigan\">Good morning. How are you today?</div>"));
        // The page that shows the results: the three figures are filled in.
        files.insert(QStringLiteral("title.html"),
                     "<p>流畅度：流畅度值　完整度：完整度值　发音准确度：发音准确度值</p>");
        files.insert(QStringLiteral("knowledge.xml"),
                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root soundtime=\"10\">"
                     "<title libname=\"朗读\"><text>朗读短文</text></title><standard/>"
                     "<sentences><s>Good morning. </s><s>How are you today?</s></sentences></root>\n");
    }
    return files;
}

void insertRules(ZvDemoRoom::KeyedFile &db, const QString &question, const Rule *rules, int count)
{
    for (int i = 0; i < count; ++i) {
        const Rule &r = rules[i];
        db.run("insert into Zizezizidi_RUDRuleItem (Zizezizidi_RUDRuleItem_guid, Zizezizidi_RUDRuleItem_rudSectionID, "
               "Zizezizidi_RUDRuleItem_rudSectionDescription, Zizezizidi_RUDRuleItem_rudItemID, "
               "Zizezizidi_RUDRuleItem_rudItemDescription, Zizezizidi_RUDRuleItem_weight, Zizezizidi_RUDRuleItem_args, "
               "Zizezizidi_RUDRuleItem_argv, FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) "
               "values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {guid(), r.section, QString::fromUtf8(r.sectionText), r.item, QString::fromUtf8(r.itemText), r.weight,
                QString::fromUtf8(r.args), QString::fromUtf8(r.argv), question});
    }
}

// An option's guid. Central data do not keep option guids in display
// order; here they sort the other way round.
QString optionGuid(const QString &question, int place, int count)
{
    return question + QLatin1Char('-') + QString::number(count - place);
}

// The stored key of a choice question: the right options' guids in lower
// case, joined by ",".
QString choiceKey(const Question &question, const QString &id)
{
    QStringList key;
    for (const QString &place : QString::fromLatin1(question.answer).split(QLatin1Char(',')))
        key << optionGuid(id, place.toInt() - 1, question.options.size()).toLower();
    return key.join(QLatin1Char(','));
}

// The paper's rows: questions, options, materials and rules, with the guids given.
void insertPaper(ZvDemoRoom::KeyedFile &db, const QString &paperGuid, const QStringList &questionGuids)
{
    int sort = 0;
    for (int q = 0; q < int(std::size(kQuestions)); ++q) {
        const Question &question = kQuestions[q];
        const QString id = questionGuids.at(q);
        const QString answer = question.options.isEmpty() ? QString::fromUtf8(question.answer) : choiceKey(question, id);
        db.run("insert into Zizezizidi_AssessmentItem (Zizezizidi_AssessmentItem_guid, Zizezizidi_AssessmentItem_sortID, "
               "Zizezizidi_AssessmentItem_title, Zizezizidi_AssessmentItem_interactionType, "
               "Zizezizidi_AssessmentItem_content, Zizezizidi_AssessmentItem_answer, Zizezizidi_AssessmentItem_score, "
               "FK_Zizezizidi_Assessment_AssessmentItem_Guid, Zizezizidi_AssessmentItem_metadataGuid, "
               "Zizezizidi_AssessmentItem_keys, FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid) "
               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')",
               {id, ++sort, QString::fromUtf8(question.title), question.type, QString::fromUtf8(question.content),
                answer, question.score, paperGuid, paperGuid,
                question.type <= 3 ? ZvDemoRoom::knowledgePoint() : QString()});
        for (int o = 0; o < question.options.size(); ++o) {
            db.run("insert into Zizezizidi_Option (Zizezizidi_Option_guid, Zizezizidi_Option_iD, Zizezizidi_Option_content, "
                   "FK_Zizezizidi_AssessmentItem_Option_Guid) values (?, ?, ?, ?)",
                   {optionGuid(id, o, question.options.size()), o + 1, question.options.at(o), id});
        }
        if (question.type == kLabType || question.type == kOralType) {
            QTemporaryDir material;
            const QMap<QString, QByteArray> files = itemFiles(question.type);
            for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
                QFile file(material.path() + QLatin1Char('/') + it.key());
                if (file.open(QIODevice::WriteOnly))
                    file.write(it.value());
            }
            QByteArray packed;
            ZvDirData::packFolder(material.path(), &packed);
            db.run("insert into Zizezizidi_RUDMaterial (Zizezizidi_RUDMaterial_guid, Zizezizidi_RUDMaterial_fileName, "
                   "Zizezizidi_RUDMaterial_content, Zizezizidi_RUDMaterial_size, "
                   "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values (?, ?, ?, ?, ?)",
                   {id + QStringLiteral("-M"), QStringLiteral("index.html"), QString::fromLatin1(packed), packed.size(), id});
            if (question.type == kLabType)
                insertRules(db, id, kLabRules, int(std::size(kLabRules)));
            else
                insertRules(db, id, kOralRules, int(std::size(kOralRules)));
        }
        if (question.type == kNetworkType || question.type == kBrowserType || question.type == kTypingType) {
            // The material: the candidate's doc folder, which the task program fills.
            QTemporaryDir material;
            QByteArray packed;
            QDir().mkpath(material.path() + QStringLiteral("/doc"));
            QFile note(material.path() + QStringLiteral("/doc/readme.txt"));
            if (note.open(QIODevice::WriteOnly))
                note.write(question.type == kTypingType ? "typing\n" : question.type == kBrowserType ? "browser\n"
                                                                                                    : "network settings\n");
            note.close();
            ZvDirData::packFolder(material.path(), &packed);
            if (question.type != kTypingType) {
                db.run("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_commitdocname = ? "
                       "where Zizezizidi_AssessmentItem_guid = ?",
                       {QString::fromLatin1(kAnswerFile), id});
            }
            db.run("insert into Zizezizidi_RUDMaterial (Zizezizidi_RUDMaterial_guid, Zizezizidi_RUDMaterial_fileName, "
                   "Zizezizidi_RUDMaterial_content, Zizezizidi_RUDMaterial_size, "
                   "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values (?, ?, ?, ?, ?)",
                   {id + QStringLiteral("-M"), QString::fromLatin1(kAnswerFile), QString::fromLatin1(packed),
                    packed.size(), id});
            if (question.type == kNetworkType)
                insertRules(db, id, kNetworkRules, int(std::size(kNetworkRules)));
            else if (question.type == kBrowserType)
                insertRules(db, id, kBrowserRules, int(std::size(kBrowserRules)));
            else
                insertRules(db, id, kTypingRules, int(std::size(kTypingRules)));
        }
    }
}

} // namespace

namespace ZvDemoRoom {

QString knowledgePoint()
{
    return QStringLiteral("K-BASIC");
}

QString paperInfo(const QString &paperGuid, const QString &title)
{
    QString rules;
    for (int type : {1, 2, 3, 25, 15, 26, kLabType, kOralType}) {
        rules += QStringLiteral("{\"interactiontype\":%1,\"sigqcount\":1,\"knowledgeguid\":\"%2\"},")
                     .arg(type)
                     .arg(type <= 3 ? knowledgePoint() : QString());
    }
    rules.chop(1);
    return QStringLiteral("{\"pt\":{\"title\":\"%1\"},\"paperInfolist\":[{\"guid\":\"%2\"}],"
                          "\"paperrulelist\":[%3],\"papermodulegrouplist\":[]}")
        .arg(title, paperGuid, rules);
}

QString examCode()
{
    // The exam code of the demo school at the central stand-in
    // (tools/central/demo/school.json), so that the uploads are taken.
    return QStringLiteral("KS2026-0301");
}

bool writeDemoPaper(const QString &dir, const QString &paperGuid, QString *error)
{
    QStringList questionGuids;
    for (size_t i = 0; i < std::size(kQuestions); ++i)
        questionGuids << guid();
    {
        KeyedFile db(dir + QStringLiteral("proxy.db"));
        db.run("begin");
        db.run("update Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate = 1 where Zizezizidi_Assessment_guid = ?",
               {paperGuid});
        db.run("insert into Examination_ExamCode (Examination_ExamCode_guid) values (?)", {examCode()});
        insertPaper(db, paperGuid, questionGuids);
        db.run("commit");
        if (!db.ok()) {
            if (error)
                *error = db.error;
            return false;
        }
    }
    return true;
}

} // namespace ZvDemoRoom
