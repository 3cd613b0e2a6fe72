// The student chain: pages and endpoints under /student/, tied to the
// candidate's login address: the exam time, the start page, the paper and
// its pages, answer uploads, hand-in, score and progress. Job threads; the
// candidate comes from the request's snapshot of the room, its state and
// login address are read and changed under the student-state lock. The
// paper endpoints hand over to the running server's synchronisation object,
// the hand-in to quitandcommitpaper (chttphandin.cpp).
#include "chttpdispatch_p.h"

#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "tzvcommitstudentxml.h"
#include "tzvrudmaterial.h"
#include "tzvstudent.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvdirdata.h"
#include "mytcpserver.h"
#include "zvexamend.h"
#include "zvquestionstore.h"
#include "zvquestiontypes.h"
#include "zvscoringworkers.h"
#include "zvsqltext.h"
#include "zvtablepool.h"
#include "zvtick.h"
#include "zvwebroom.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QMutexLocker>
#include <QReadLocker>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace {

// The student endpoints in the order their names are tested.
const char *const kStudentNames[] = {
    "Getstudenttime.ashx", "/studentindex.html", "getFilexml.ashx",    "/viewpaper.html",
    "/createpaper.ashx",   "bindpaper.ashx",     "/paper.html",        "getpaperdata.ashx",
    "commitpaper.ashx",    "GetScore.ashx",      "score.html",         "checkpaperstate.ashx",
    "/getquestionsize.ashx",
};

// A table object borrowed from the pool for one request, given back on every path.
class Borrowed
{
public:
    explicit Borrowed(const QString &kind, const QString &database = QString())
        : kind(kind)
        , record(ZvTablePool::GetObj(kind))
    {
        record->databasename = database;
    }
    ~Borrowed() { ZvTablePool::InsertObj(kind, record); }
    Borrowed(const Borrowed &) = delete;
    Borrowed &operator=(const Borrowed &) = delete;

    tzvmodelparent *operator->() const { return record; }
    tzvmodelparent *get() const { return record; }

private:
    QString kind;
    tzvmodelparent *record;
};

void sendText(CHttpIoContext *c, const ZvDispatch &d, const QString &text)
{
    c->HttpSendstr(text.toUtf8(), d.keepalive);
}

int stateOf(tzvexamroomstudent *student)
{
    return student->Getstate();
}

// "paper2" for one-question papers (paper method 2), else "paper".
QString paperPage(CHttpIoContext *c)
{
    QString name = c->requestroom()->settings()->papermethod == 2 ? QStringLiteral("paper2") : QStringLiteral("paper");
    return c->readpagefile(name);
}

// After a hand-in (the candidate's own or the teacher's) a save or time
// request is answered with this, and the page ends the exam.
const char kHandedIn[] = "ERR你已经交卷";

bool handedIn(tzvexamroomstudent *student)
{
    const int state = stateOf(student);
    return state >= 2 && state <= 4;
}

// A save after the room's end, or when the end cannot be read.
struct Refusal {
    QString text;         // "ERR..."; empty when the answer is taken
    qint64 sinceEnd = -1; // ms since the end, when the exam has ended
};

// A save is judged by the moment its request came in, however long it
// waited for a job thread or a lock: one that came in before the end is
// taken. After the end (结束场次, 强制交卷, the time-up) only what a hand-in
// carries is taken: the answers the client gave before the end and had not
// saved, which it sends marked "handin=1" (with "age", the ms since each was
// given) as it hands in. The first carried save opens the hand-in's short
// window; the room hands the candidate in itself once it is over.
Refusal answerRefusal(CHttpIoContext *c, tzvexamroomstudent *student, const ZvParamMap &params)
{
    Refusal refusal;
    refusal.text = student->answerwriterefusal();
    if (!refusal.text.isEmpty())
        return refusal;
    // A request that was never queued (a direct call) comes in now.
    const quint64 came = c->CameAt() != 0 ? c->CameAt() : ZvTick::count64();
    const ZvExamEnd::State state = ZvExamEnd::endof(student->usercode);
    if (state.word == ZvExamEnd::Word::Unknown) {
        refusal.text = QStringLiteral("ERR读取考试状态失败,请稍后再试。");
        return refusal;
    }
    if (state.before(came))
        return refusal;
    refusal.sinceEnd = state.sinceEnd();
    refusal.text = ZvExamEnd::endText(state.word);
    ZvExamEnd::noteTold(student->usercode);
    if (params.value(QStringLiteral("handin")) != QLatin1String("1"))
        return refusal;
    const quint64 first = ZvExamEnd::noteCarried(student->usercode, came);
    if (came - first > quint64(ZvExamEnd::kCarryMs))
        return refusal;
    // Given after the end by the client's own word, counted back from when
    // it came in: not an answer.
    bool number = false;
    const qint64 age = params.value(QStringLiteral("age")).toLongLong(&number);
    if (number && age >= 0 && quint64(age) <= came - state.endedAt)
        return refusal;
    refusal.text.clear();
    return refusal;
}

// A refused save's reply: the JSON one says how long ago the end was
// ("ended", ms), so the page can tell which of its answers came before it.
void sendRefusal(CHttpIoContext *c, ZvDispatch &d, const Refusal &refusal, bool plain)
{
    if (plain) {
        sendText(c, d, refusal.text);
        return;
    }
    QVariantMap data;
    data.insert(QStringLiteral("msg"), refusal.text.mid(3));
    if (refusal.sinceEnd >= 0)
        data.insert(QStringLiteral("ended"), refusal.sinceEnd);
    c->sendjson(data, false, d.keepalive);
}

// Getstudenttime.ashx: the remaining exam seconds, or the room's end; the
// first call after the start stores the start time. Before the start the
// clock does not run.
void studentTime(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    if (handedIn(student)) {
        sendText(c, d, QString::fromUtf8(kHandedIn));
        return;
    }
    if (stateOf(student) == 0) {
        sendText(c, d, student->answerwriterefusal());
        return;
    }
    const QString reply = c->checkexamtime(student);
    if (reply.startsWith(QLatin1String("+OK"))) {
        const QString time = ZvWebRoom::serverTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // The time step's next count adds its whole pause: the part before
        // this start is taken off at once, so the exam counts from here. No
        // step may come between the seconds taken off and the start's write.
        bool started = false;
        {
            QReadLocker counting(&ZvWebRoom::timeCountLock());
            Borrowed table(QStringLiteral("0"), QStringLiteral("proxy.db"));
            QString sql = QStringLiteral("update Examination_Student set Examination_Student_startTime=")
                          + zvSqlQuote(time)
                          + QStringLiteral(",Examination_Student_remainstime=coalesce(Examination_Student_remainstime,0)-")
                          + QString::number(CHttpIoContext::uncountedSeconds())
                          + QStringLiteral(" where Examination_Student_code=") + zvSqlQuote(student->usercode)
                          + QStringLiteral(" and Examination_Student_startTime=''");
            QString where;
            started = table->updatesql(sql, where);
        }
        if (!started) {
            sendText(c, d, QStringLiteral("ERR更新状态失败请重试。"));
            return;
        }
    }
    sendText(c, d, reply);
}

// getFilexml.ashx: the score table of one operation question.
void scoreDetail(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    const auto question = d.formParams.constFind(QStringLiteral("questionguid"));
    tzvsyndata *syndata = tzvsyndata::serverinstance();
    if (question == d.formParams.constEnd() || !syndata) {
        c->sendresultjson(QStringLiteral("ERR"), d.keepalive);
        return;
    }
    c->sendresultjson(syndata->getFilexml(question.value(), student->dbpath), d.keepalive);
}

// /viewpaper.html: the paper page again, for a candidate who has handed in.
void viewPaper(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    tzvStudent record;
    record.Getobj(QStringLiteral("select * from Examination_Student where Examination_Student_code=")
                  + zvSqlQuote(student->usercode));
    record.maptoobj();
    // Viewed only after the hand-in and when the exam lets papers be viewed.
    if (record.GETguid().isEmpty() || record.GETdbstate() == 0 || record.GETdbstate() == 1
        || c->requestroom()->settings()->viewpaper == 0) {
        sendText(c, d, QStringLiteral("ERR"));
        return;
    }
    const QString page = paperPage(c);
    sendText(c, d, page.isEmpty() ? QStringLiteral("试卷页面丢失") : page);
}

// /createpaper.ashx: the first paper request binds the candidate to the
// calling machine, narrows the paper to the chosen module and starts the exam.
void createPaper(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    QReadLocker gate(&student->answergate);
    if (stateOf(student) >= 2) {
        sendText(c, d, QStringLiteral("ERR你已交卷成功，不允许重复登录。"));
        return;
    }
    const QString caller = QString::fromUtf8(c->GetIp());
    {
        QMutexLocker state(&commoninstance->statemutex);
        if (student->loginip.isEmpty())
            student->loginip = caller;
    }
    const auto module = d.queryParams.constFind(QStringLiteral("electiveid"));
    const QString electiveid = module == d.queryParams.constEnd() ? QStringLiteral("100") : module.value();
    tzvsyndata *syndata = tzvsyndata::serverinstance();
    const QString reply = syndata ? syndata->Createpaper(student, electiveid) : QStringLiteral("ERR试卷正在生成请稍后。");

    QString sql = QStringLiteral("update Examination_Student set ");
    if (stateOf(student) == 0)
        sql += QStringLiteral("Examination_Student_dbstate=1,");
    sql += QStringLiteral(" Examination_Student_loginip=") + zvSqlQuote(caller)
           + QStringLiteral(" where Examination_Student_code=") + zvSqlQuote(student->usercode);
    bool stored;
    {
        Borrowed table(QStringLiteral("0"), QStringLiteral("proxy.db"));
        QString where;
        stored = table->updatesql(sql, where);
    }
    if (!stored) {
        {
            QMutexLocker state(&commoninstance->statemutex);
            student->loginip.clear();
        }
        sendText(c, d, QStringLiteral("ERR初始化学生状态失败请重试。"));
        return;
    }
    if (student->startexam()) {
        tzvsyndata::lowerstunotstarted();
        // A new exam: no end of an earlier one holds.
        ZvExamEnd::forget(student->usercode);
        // Nothing kept for an earlier exam of the candidate reaches this one.
        if (myTcpServer *link = myTcpServer::serverinstance())
            link->dropwhenback(student->GETguid());
    }
    sendText(c, d, reply);
}

// bindpaper.ashx: takes one question out of the candidate's own answer database.
void bindPaper(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    QReadLocker gate(&student->answergate);
    const QString refused = student->answerwriterefusal();
    if (!refused.isEmpty()) {
        c->sendresultjson(refused, d.keepalive);
        return;
    }
    const QString question = d.formParams.value(QStringLiteral("qguid"));
    Borrowed table(QStringLiteral("0"), student->dbpath);
    QString sql = QStringLiteral("delete from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid=")
                  + zvSqlQuote(question);
    QString where;
    const bool done = table->updatesql(sql, where);
    c->sendresultjson(done ? QStringLiteral("+OK") : QStringLiteral("ERR"), d.keepalive);
}

// /paper.html: the paper page while the exam runs; the start page before
// the start (its 开始考试 asks for the paper); the login page after a hand-in.
void paperHtml(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    const int state = stateOf(student);
    if (state >= 2) {
        c->sendloginpage(QStringLiteral("login.html"), d.keepalive);
        return;
    }
    if (state == 0) {
        sendText(c, d, c->makestudentindex(d.usercode, student));
        return;
    }
    const QString page = paperPage(c);
    sendText(c, d, page.isEmpty() ? QStringLiteral("试卷页面丢失") : page);
}

// getpaperdata.ashx: the candidate's paper as JSON.
void paperData(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    const auto module = d.queryParams.constFind(QStringLiteral("electiveid"));
    const int electiveid = module == d.queryParams.constEnd() ? 10 : module.value().toInt();
    tzvsyndata *syndata = tzvsyndata::serverinstance();
    const QString paper = syndata ? syndata->madestuhtml(student, electiveid) : QStringLiteral("ERR");
    if (paper.startsWith(QLatin1String("ERR")))
        sendText(c, d, QStringLiteral("获取试卷出错,请关闭JQ重新登录"));
    else
        sendText(c, d, paper.mid(3));
}

// commitpaper.ashx: the candidate's own hand-in.
void commitPaper(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    const QSharedPointer<TZVExamState> settings = c->requestroom()->settings();
    const QString handedIn = QStringLiteral("+OK") + QString::number(settings->showscore);
    {
        QMutexLocker state(&commoninstance->statemutex);
        if (student->state == 5) {
            c->sendresultjson(QStringLiteral("ERR正在交卷中"), d.keepalive);
            return;
        }
        if (student->state >= 2 && student->state <= 4) {
            c->sendresultjson(handedIn, d.keepalive); // nothing is written again
            return;
        }
    }
    QString reply = QStringLiteral("ERR");
    if (settings->assess == 1) {
        // Saves in progress are stored first; later ones are refused.
        int before = 0;
        bool marked = false;
        {
            ZvHandIn handin(student);
            before = handin.before;
            if (handin.begun()) {
                marked = c->markforevaluation(student, student->usercode);
                if (marked)
                    handin.done();
            }
        }
        if (before >= 2 && before <= 5) {
            c->sendresultjson(before == 5 ? QStringLiteral("ERR正在交卷中") : handedIn, d.keepalive);
            return;
        }
        if (!marked) {
            c->sendresultjson(c->message == QString::fromUtf8(CHttpIoContext::kHandInInDoubt)
                                  ? QStringLiteral("ERR") + c->message
                                  : QStringLiteral("ERR交卷失败请重试"),
                              d.keepalive);
            return;
        }
        reply = handedIn;
    } else if (!c->quitandcommitpaper(d.usercode, student, 5, QString())) {
        reply += c->message;
    } else {
        const int state = stateOf(student);
        if (state >= 2 && state <= 4)
            reply = handedIn;
        else if (state == 5) {
            // Another request of the candidate is handing in: its outcome decides.
            c->sendresultjson(QStringLiteral("ERR正在交卷中"), d.keepalive);
            return;
        }
    }
    c->sendresultjson(reply, d.keepalive); // a failed hand-in left the state as it was
}

// GetScore.ashx: the summed score of a candidate who has handed in.
void getScore(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    const int state = stateOf(student);
    if (state == 0 || state == 1 || state == 5) {
        sendText(c, d, QStringLiteral("ERR未交卷暂不支持查看成绩。"));
        return;
    }
    QString score;
    {
        Borrowed table(QStringLiteral("0"), QStringLiteral("proxy.db"));
        score = table->Getobjliststr(QStringLiteral("select Examination_Student_score from Examination_Student where "
                                                    "Examination_Student_inceptASIRes=3 and Examination_Student_code=")
                                         + zvSqlQuote(student->usercode),
                                     1);
    }
    bool number = false;
    const double value = score.toDouble(&number);
    if (score.isEmpty() || (number && value < 0))
        sendText(c, d, QStringLiteral("ERR"));
    else
        sendText(c, d, QStringLiteral("+OKSCORE") + score);
}

// score.html: the score page filled for the candidate.
void scorePage(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    QString name = QStringLiteral("score");
    QString page = c->readpagefile(name);
    if (page.isEmpty()) {
        sendText(c, d, QStringLiteral("成绩页面丢失"));
        return;
    }
    const QSharedPointer<TZVExamState> settings = c->requestroom()->settings();
    page.replace(QStringLiteral("诺维姓名"), student->name);
    page.replace(QStringLiteral("诺维考号"), d.usercode);
    page.replace(QStringLiteral("诺维密码"), student->passwd);
    page.replace(QStringLiteral("{初中毕业升学考试加试信息技术}"), settings->papertitle);
    page.replace(QStringLiteral("{信息技术中考}"), settings->GEThtmltitle());
    page.replace(QStringLiteral("诺维试卷状态"), settings->viewpaper == 0 ? QStringLiteral("none") : QStringLiteral("block"));
    sendText(c, d, page);
}

// /getquestionsize.ashx: the stored size of the candidate's answer file.
void questionSize(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    const QString question = d.formParams.value(QStringLiteral("qguid"));
    QString size = QStringLiteral("0");
    if (!question.isEmpty()) {
        Borrowed table(QStringLiteral("100"), student->dbpath);
        if (auto *material = qobject_cast<tzvRUDMaterial *>(table.get()))
            size = material->getFilesize(question);
    }
    c->sendresultjson(QStringLiteral("+OK") + size, d.keepalive);
}

// A question's entry of a store map: the guid as given, else one equal
// without regard to case.
QString storeValue(const QMap<QString, QString> &map, const QString &guid, bool *found)
{
    auto it = map.constFind(guid);
    if (it == map.constEnd()) {
        for (it = map.constBegin(); it != map.constEnd(); ++it)
            if (it.key().compare(guid, Qt::CaseInsensitive) == 0)
                break;
    }
    *found = it != map.constEnd();
    return *found ? it.value() : QString();
}

// The interaction type of a question of the loaded papers, 0 for none.
int questionType(const ZvQuestionStore &store, const QString &guid)
{
    auto it = store.Commitpapermap.constFind(guid);
    if (it == store.Commitpapermap.constEnd()) {
        for (it = store.Commitpapermap.constBegin(); it != store.Commitpapermap.constEnd(); ++it)
            if (it.key().compare(guid, Qt::CaseInsensitive) == 0)
                break;
    }
    return it == store.Commitpapermap.constEnd()
               ? 0
               : it.value().value(QStringLiteral("interactionType")).toString().toInt();
}

// A file of a lab or oral-English item (its page, movie, title page and
// knowledge document), taken from the question's material, a packed
// folder: getdata.ashx?action=itemfile&file=<name>. A name is one plain
// file name of the folder's top level. In the HTML files "{itemquery}"
// becomes the account and question of the request, so that the page's own
// addresses of the other files reach them through this endpoint too.
void itemFile(CHttpIoContext *c, ZvDispatch &d, const ZvParamMap &params, const QString &material,
              const QString &question)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}$"));
    const QString name = CHttpIoContext::paramvalue(params, QStringLiteral("file"));
    QTemporaryDir folder;
    QByteArray bytes;
    bool read = false;
    if (plainName.match(name).hasMatch() && !name.contains(QLatin1String("..")) && folder.isValid()
        && ZvDirData::unpackFolder(material.toLatin1(), folder.path())) {
        QFile file(folder.path() + QLatin1Char('/') + name);
        read = file.open(QIODevice::ReadOnly);
        if (read)
            bytes = file.readAll();
    }
    if (!read) {
        sendText(c, d, QStringLiteral("ERR文件没有找到"));
        return;
    }
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        const QByteArray query = "usercode=" + QUrl::toPercentEncoding(CHttpIoContext::paramvalue(params, QStringLiteral("usercode")))
                                 + "&userpasswd="
                                 + QUrl::toPercentEncoding(CHttpIoContext::paramvalue(params, QStringLiteral("userpasswd")))
                                 + "&questionguid=" + QUrl::toPercentEncoding(question);
        bytes.replace("{itemquery}", query);
    }
    c->HttpSendFileBytes(suffix, bytes, d.keepalive);
}

// getdata.ashx: the cached material and rule documents, the saved answer
// document, the files of a lab or oral-English item.
void getData(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student, const QString &action,
             const QString &question, const ZvParamMap &params)
{
    if (action == QLatin1String("histroydoc")) {
        sendText(c, d, student->Gethistroydoc(question));
        return;
    }
    const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
    bool found = false;
    QString document;
    if (action == QLatin1String("itemfile")) {
        const int type = questionType(*store, question);
        document = storeValue(store->Materialcontentmap, question, &found);
        if (found && (type == kLabItemType || type == kOralEnglishType))
            itemFile(c, d, params, document, question);
        else
            sendText(c, d, QStringLiteral("ERR文件没有找到"));
        return;
    }
    if (action == QLatin1String("aammaterialdoc"))
        document = storeValue(store->Materialcontentmap, question, &found);
    else if (action == QLatin1String("aammaterialxml"))
        document = QStringLiteral("OK+") + storeValue(store->Rulexmlmap, question, &found);
    sendText(c, d, found ? document : QStringLiteral("ERR文件没有找到"));
}

// clearquestion.ashx: empties the candidate's answer to one operation question.
void clearQuestion(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student, ZvParamMap params)
{
    QReadLocker gate(&student->answergate);
    const Refusal refusal = answerRefusal(c, student, params);
    QString reply = refusal.text;
    if (reply.isEmpty()) {
        reply = QStringLiteral("ERR");
        Borrowed table(QStringLiteral("100"));
        table->student = student;
        if (auto *material = qobject_cast<tzvRUDMaterial *>(table.get()))
            reply = material->clearquestion(params);
    }
    c->sendresultjson(reply, d.keepalive);
}

// The rule values a client sent with an answer: its own view, written to
// log.txt only; the server's evaluation sets the values that score.
void logClientValues(tzvexamroomstudent *student, const QString &question, const QByteArray &request)
{
    static const QByteArray marker = QByteArrayLiteral("tzvaamrulexml=");
    const int at = request.indexOf(marker);
    if (at < 0)
        return;
    // Only the value is copied, not the rest of the body.
    const int from = at + marker.size();
    const int end = request.indexOf('&', from);
    const QByteArray encoded = request.mid(from, end < 0 ? -1 : end - from);
    QDomDocument doc;
    if (!doc.setContent(QByteArray::fromBase64(encoded)))
        return;
    QStringList values;
    const QDomNodeList items = doc.elementsByTagName(QStringLiteral("value"));
    for (int i = 0; i < items.size(); ++i)
        values << items.at(i).toElement().text().left(64);
    if (values.isEmpty())
        return;
    ZvCommon::AppendLogLine(QStringLiteral("考生") + student->usercode + QStringLiteral("上传的测评值(未采用) ")
                            + question + QLatin1Char(':') + values.join(QLatin1Char(',')));
}

// Whether an answer file uploaded for a question of type reads as the
// evaluation will read it; an upload without its markers is left to the
// store, which refuses it.
bool readableUpload(CHttpIoContext *c, int type)
{
    if (!c->postData || !tzvCommitStudentXml::unpackedAtEvaluation(type))
        return true;
    QByteArray content;
    return !tzvRUDMaterial::uploadedContent(*c->postData, &content)
           || tzvCommitStudentXml::readableAnswer(content);
}

// update.ashx: stores one answer (kind "102" a choice, "100" an answer
// file) in the candidate's answer database. Rule values sent with an
// answer file ("100") or alone ("101") are not stored: the server
// evaluates the stored answer file itself.
void updateAnswer(CHttpIoContext *c, ZvDispatch &d, tzvexamroomstudent *student)
{
    const bool plain = d.formParams.value(QStringLiteral("action")) == QLatin1String("uploaddata");
    // Held until the answer is stored: a hand-in waits for it and scores it.
    QReadLocker gate(&student->answergate);
    const Refusal refusal = answerRefusal(c, student, d.formParams);
    if (!refusal.text.isEmpty()) {
        // Not started, handing in, handed in, ended or not known: nothing
        // is stored, and the client is not told it was.
        sendRefusal(c, d, refusal, plain);
        return;
    }
    const QString kind = d.formParams.value(QStringLiteral("htmlid"));
    ZvParamMap form = d.formParams;
    form.insert(QStringLiteral("headerlen"), QString::number(c->headerLength));
    form.insert(QStringLiteral("postlen"), QString::number(c->totalLength));
    QString reply = QStringLiteral("+OK");
    // Question guids are matched in upper case, as the paper stores them.
    const int type = questionType(*ZvQuestionStore::current(), form.value(QStringLiteral("questionguid")).toUpper());
    // The page with the results of an oral-English item (the client's
    // "&filename=word.txt" upload) is taken for such a question only.
    const bool itemPage = form.value(QStringLiteral("filename")) == QLatin1String("word.txt");
    if (itemPage && (kind != QLatin1String("100") || type != kOralEnglishType))
        reply = QStringLiteral("ERR参数出错");
    else if (kind == QLatin1String("100") && !itemPage && !readableUpload(c, type))
        reply = QStringLiteral("ERR答案文件已损坏,无法解压,请重新提交。"); // the client keeps it and tries again
    else if (kind != QLatin1String("101")) {
        Borrowed record(kind);
        record->requestdata = c->postData;
        record->student = student;
        reply = record->UpdateTodb(form);
    }
    if ((kind == QLatin1String("100") || kind == QLatin1String("101")) && reply == QLatin1String("+OK") && c->postData)
        logClientValues(student, form.value(QStringLiteral("questionguid")),
                        QByteArray::fromRawData(c->postData->constData(),
                                                int(qMin<qint64>(c->totalLength, c->postData->size()))));
    if (plain)
        sendText(c, d, reply);
    else
        c->sendresultjson(reply, d.keepalive);
}

} // namespace

void zvStudentRefusal(CHttpIoContext *c, ZvDispatch &d, const QString &text)
{
    static const char *const jsonNames[] = {"getFilexml.ashx",      "bindpaper.ashx",         "commitpaper.ashx",
                                            "checkpaperstate.ashx", "/getquestionsize.ashx", "clearquestion.ashx"};
    bool json = std::any_of(std::begin(jsonNames), std::end(jsonNames),
                            [&](const char *name) { return d.target.contains(name); });
    if (d.target.contains("update.ashx"))
        json = d.formParams.value(QStringLiteral("action")) != QLatin1String("uploaddata");
    if (json)
        c->sendresultjson(text, d.keepalive);
    else
        sendText(c, d, text);
}

void zvStudentChain(CHttpIoContext *c, ZvDispatch &d, const ZvParamMap &params)
{
    const ZvRoomStudent held = c->requestroom()->student(d.usercode);
    tzvexamroomstudent *student = held.data();
    if (!student) {
        c->HttpSendstr("ERR", d.keepalive);
        return;
    }
    CHttpIoContext::settlehandin(student);
    // The login's checks hold for every endpoint: a running batch for who
    // has not started, and the answer database the login made. A candidate
    // in the exam when its batch ends still saves, hands in and sees the score.
    if (batchrunning == 0 && stateOf(student) == 0) {
        sendText(c, d, QStringLiteral("ERR考试场次开启后重试。"));
        return;
    }
    // A guid that is no guid names no answer database.
    if (!student->namesanswerdb()) {
        sendText(c, d, QStringLiteral("ERR考生信息有误,请联系管理员。"));
        return;
    }
    if (!QFileInfo::exists(appdir + student->dbpath)) {
        c->sendloginpage(QStringLiteral("/login.html"), d.keepalive);
        return;
    }
    const QString bound = ZvWebRoom::loginip(student);
    if (!bound.isEmpty() && bound != QString::fromUtf8(c->GetIp())) {
        sendText(c, d, QStringLiteral("ERR请在IP地址为") + bound + QStringLiteral("的机器上面进行作答。"));
        return;
    }
    using Endpoint = void (*)(CHttpIoContext *, ZvDispatch &, tzvexamroomstudent *);
    static const Endpoint endpoints[] = {
        studentTime, nullptr,   scoreDetail, viewPaper, createPaper, bindPaper,   paperHtml,
        paperData,   commitPaper, getScore,  scorePage, nullptr,     questionSize,
    };
    static_assert(std::size(endpoints) == std::size(kStudentNames), "one endpoint per name");
    for (size_t i = 0; i < std::size(kStudentNames); ++i) {
        if (!d.target.contains(kStudentNames[i]))
            continue;
        if (qstrcmp(kStudentNames[i], "/studentindex.html") == 0) {
            sendText(c, d, c->makestudentindex(d.usercode, student));
        } else if (qstrcmp(kStudentNames[i], "checkpaperstate.ashx") == 0) {
            c->sendresultjson(student->Getoptionprocess(), d.keepalive);
        } else {
            endpoints[i](c, d, student);
        }
        return;
    }

    const QString action = CHttpIoContext::paramvalue(params, QStringLiteral("action")).toLower();
    const QString question = CHttpIoContext::paramvalue(params, QStringLiteral("questionguid")).toUpper();
    if (action.isEmpty() || question.isEmpty()) {
        sendText(c, d, QStringLiteral("ERR参数出错"));
        return;
    }
    if (d.target.contains("getdata.ashx"))
        getData(c, d, student, action, question, params);
    else if (d.target.contains("clearquestion.ashx"))
        clearQuestion(c, d, student, params);
    else if (d.target.contains("update.ashx"))
        updateAnswer(c, d, student);
    else
        sendText(c, d, QString()); // the chain's common end: the empty accumulator
}
