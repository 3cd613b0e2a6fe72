#include "tzvexamroomstudent.h"

#include "tzvsqlitectrol.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvguid.h"
#include "zvpaperlock.h"
#include "zvquestiontypes.h"
#include "zvsqlcipher.h"
#include "zvsqltext.h"
#include "zvtablepool.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <mutex>

namespace {

const char kClass[] = "tzvexamroomstudent";
const char kTypeError[] = "ERR题目类型查询出错";

const char kItemType[] = "Zizezizidi_AssessmentItem_interactionType";
const char kItemGuid[] = "Zizezizidi_AssessmentItem_guid";
const char kAnswerLength[] = "length(Zizezizidi_AssessmentItem_answer)";
const char kAnswer[] = "Zizezizidi_AssessmentItem_answer";

// A table object borrowed from the pool for one call and given back on
// every path. Kind "0" runs plain statements, kind "100" reads answer
// materials (its rows are keyed by the material's own column names).
class BorrowedTable
{
public:
    explicit BorrowedTable(const char *kind)
        : kind(QString::fromLatin1(kind))
        , record(ZvTablePool::GetObj(this->kind))
    {
    }
    ~BorrowedTable() { ZvTablePool::InsertObj(kind, record); }
    BorrowedTable(const BorrowedTable &) = delete;
    BorrowedTable &operator=(const BorrowedTable &) = delete;

    tzvmodelparent *operator->() const { return record; }

private:
    QString kind;
    tzvmodelparent *record;
};

// A cell of a result row; NULL reads as one blank.
QString cell(const QVariantMap &row, const char *column)
{
    const QString text = row.value(QLatin1String(column)).toString();
    return text.isNull() ? QStringLiteral(" ") : text;
}

} // namespace

const char kGivenAnswersCountSql[] =
    "select (select count(1) from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_interactionType<4 and "
    "ifnull(Zizezizidi_AssessmentItem_answer,'')<>'')+(select count(1) from Zizezizidi_RUDMaterial where "
    "ifnull(Zizezizidi_RUDMaterial_size,0)>0)";

tzvexamroomstudent::tzvexamroomstudent(QObject *parent)
    : tzvmodelparent(parent)
    , hold(new ZvStudentGate)
    , state(hold->state)
    , answergate(hold->gate)
{
}

tzvexamroomstudent::tzvexamroomstudent(const tzvexamroomstudent &previous)
    : tzvmodelparent(nullptr)
    , hold(previous.hold)
    , state(hold->state)
    , answergate(hold->gate)
{
}

int tzvexamroomstudent::Getstate()
{
    return zvGuarded(kClass, "Getstate", 0, [&] {
        QMutexLocker lock(&commoninstance->statemutex);
        return state;
    });
}

void tzvexamroomstudent::Setstate(int value)
{
    zvGuardedVoid(kClass, "Setstate", [&] {
        QMutexLocker lock(&commoninstance->statemutex);
        if (value == 0) {
            electiveid = QStringLiteral("100");
            loginip.clear();
        }
        state = value;
        hold->doubt = false;
        ++hold->changes;
    });
}

void tzvexamroomstudent::Getstupicture(tzvStudent *record)
{
    Getstupicture(record, statechanges());
}

void tzvexamroomstudent::Getstupicture(tzvStudent *record, quint64 seen)
{
    zvGuardedVoid(kClass, "Getstupicture", [&] {
        if (!record)
            return;
        setguid(record->GETguid());
        name = record->GETname();
        passwd = record->GETpass();
        dbpath = zvAnswerDbPath(GETguid()); // empty for a guid that is no guid
        usercode = record->GETcode();
        sextext.clear();
        loginip = record->GETloginip();
        electiveid = record->GETelectiveid();
        examBatchGuid = record->GETexamBatchGuid();
        loadstate(record->GETdbstate(), seen);

        const int sex = record->GETsex();
        if (sex == 1)
            sextext = QStringLiteral("女");
        else if (sex == 0)
            sextext = QStringLiteral("男");

        const QString picture = record->GETpictureGuid();
        if (QFileInfo::exists(appdir + QStringLiteral("zvproxydata/pic/") + picture + QStringLiteral(".jpg")))
            picstr = QStringLiteral("pic/") + picture + QStringLiteral(".jpg");
        else if (sex < 2)
            picstr = sex == 1 ? QStringLiteral("pic/woman.jpg") : QStringLiteral("pic/man.jpg");
        else
            picstr = QStringLiteral("pic/default.jpg");
    });
}

void tzvexamroomstudent::papermade()
{
    hold->made = ZvFileStamp::of(appdir + dbpath);
}

// A new candidate must not inherit answers; only the file named by this
// candidate's own guid is concerned (dbpath is zvAnswerDbPath of the guid:
// a guid-shaped name directly under zvproxydata/db/, or empty). The paper as
// the login made it, or one without an answer the candidate gave, is
// removed. One that holds answers, or cannot be read (a copy made before the
// candidate's start reached proxy.db), is never deleted: it goes to a folder
// of its own under resetback/, named in log.txt. Under the candidate's paper
// lock, so that a login never meets the file half gone.
void tzvexamroomstudent::removeStaleAnswerDb()
{
    if (dbpath.isEmpty())
        return;
    const QString path = QFileInfo(appdir + dbpath).absoluteFilePath();
    std::lock_guard<std::mutex> paper(zvPaperLockOf(GETguid()));
    const ZvFileStamp now = ZvFileStamp::of(path);
    if (now.inode < 0 || !QFileInfo(path).isFile())
        return;
    if (now == hold->made) {
        // Nothing was written to it since the login made it.
        ZvSqlCipher::removeDatabase(path);
        hold->made = ZvFileStamp();
        return;
    }
    TzvSqlitectrol::wholeFile(path, [&] {
        tzvmodelparent reader(nullptr);
        reader.databasename = dbpath;
        const QString answers = reader.Getobjliststr(QString::fromLatin1(kGivenAnswersCountSql), 1);
        if (answers == QLatin1String("0") || QFileInfo(path).size() == 0)
            return ZvSqlCipher::removeDatabase(path);
        const QString base = appdir + QStringLiteral("resetback/")
                             + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        QString folder = base;
        for (int n = 2; QFileInfo::exists(folder); ++n)
            folder = base + QLatin1Char('-') + QString::number(n);
        const QString target = folder + QStringLiteral("/db/") + QFileInfo(path).fileName();
        // Named before it moves: a kill in between leaves it in place.
        ZvCommon::AppendLogLine(QStringLiteral("考生") + usercode + QStringLiteral("未开考,其答题数据库已移至") + target);
        if (!QDir().mkpath(folder + QStringLiteral("/db")) || !ZvSqlCipher::renameOver(path, target)) {
            ZvCommon::AppendLogLine(QStringLiteral("考生") + usercode + QStringLiteral("的答题数据库移动失败,仍在")
                                    + path);
            return false;
        }
        // The journal of the file moved away never meets a new one here.
        return ZvSqlCipher::removeDatabase(path);
    });
}

// Under the answer gate: no save, start or hand-in of the candidate runs
// while the load decides, on this object or on one it replaces.
void tzvexamroomstudent::loadstate(int stored, quint64 seen)
{
    QWriteLocker gate(&answergate);
    {
        QMutexLocker lock(&commoninstance->statemutex);
        if (hold->changes != seen || state == 5)
            return;
        state = stored;
        ++hold->changes;
    }
    if (stored == 0)
        removeStaleAnswerDb();
}

int tzvexamroomstudent::beginhandin()
{
    QWriteLocker gate(&answergate);
    QMutexLocker lock(&commoninstance->statemutex);
    const int before = state;
    if (before < 2 || before > 5) {
        state = 5;
        hold->before = before;
        hold->doubt = false;
        ++hold->changes;
    }
    return before;
}

void tzvexamroomstudent::cancelhandin(int before)
{
    QMutexLocker lock(&commoninstance->statemutex);
    if (state != 5 || hold->doubt)
        return;
    state = before;
    ++hold->changes;
}

void tzvexamroomstudent::doubthandin()
{
    QMutexLocker lock(&commoninstance->statemutex);
    if (state == 5)
        hold->doubt = true;
}

bool tzvexamroomstudent::handinindoubt()
{
    QMutexLocker lock(&commoninstance->statemutex);
    return state == 5 && hold->doubt;
}

void tzvexamroomstudent::settlehandin(bool stored)
{
    QMutexLocker lock(&commoninstance->statemutex);
    if (state != 5 || !hold->doubt)
        return;
    hold->doubt = false;
    state = stored ? 2 : hold->before;
    ++hold->changes;
}

bool tzvexamroomstudent::startexam()
{
    QMutexLocker lock(&commoninstance->statemutex);
    if (state != 0)
        return false;
    state = 1;
    ++hold->changes;
    return true;
}

quint64 tzvexamroomstudent::statechanges()
{
    QMutexLocker lock(&commoninstance->statemutex);
    return hold->changes;
}

QString tzvexamroomstudent::answerwriterefusal()
{
    const int now = Getstate();
    if (now == 1)
        return QString();
    if (now == 0)
        return QStringLiteral("ERR考试尚未开始,请先开始考试。");
    if (now == 5)
        return QStringLiteral("ERR正在交卷中");
    return QStringLiteral("ERR你已经交卷");
}

bool tzvexamroomstudent::namesanswerdb()
{
    // dbpath is set only from zvAnswerDbPath, empty for a guid that is no guid.
    return !dbpath.isEmpty();
}

void tzvexamroomstudent::Stuinfoxml()
{
    zvGuardedVoid(kClass, "Stuinfoxml", [&] {
        infomap.insert(QStringLiteral("usercode"), usercode);
        infomap.insert(QStringLiteral("passwd"), passwd);
        infomap.insert(QStringLiteral("name"), name);
        infomap.insert(QStringLiteral("guid"), GETguid());
        infomap.insert(QStringLiteral("picstr"), picstr);
        infomap.insert(QStringLiteral("title"), QString());
        infomap.insert(QStringLiteral("dbstate"), state);
    });
}

QString tzvexamroomstudent::checkstuguidfromdb(tzvmodelparent *tableobject)
{
    return zvGuarded(kClass, "checkstuguidfromdb", QStringLiteral("ERR"), [&]() -> QString {
        if (!tableobject)
            return QStringLiteral("ERR");
        tableobject->databasename = dbpath;
        const QString marks =
            tableobject->Getobjliststr(QStringLiteral("select Examination_Student_guid from Examination_Student"), 1);
        return marks == usercode ? QStringLiteral("OK") : QStringLiteral("验证数据库不合法");
    });
}

QString tzvexamroomstudent::addstuguidtodb(tzvmodelparent *tableobject)
{
    return zvGuarded(kClass, "checkstuguidfromdb", QStringLiteral("ERR"), [&]() -> QString {
        if (!tableobject)
            return QStringLiteral("ERR");
        tableobject->databasename = dbpath;
        const QString mark = zvSqlQuote(usercode);
        const float count = tableobject->Getcount(
            QStringLiteral("select count(1) from Examination_Student where Examination_Student_guid=") + mark);
        if (count <= 0) {
            QString sql = QStringLiteral("insert into Examination_Student(Examination_Student_guid) values (") + mark
                          + QLatin1Char(')');
            if (!tableobject->addsql(sql))
                return QStringLiteral("添加数据库标识失败");
        }
        return QStringLiteral("OK");
    });
}

QString tzvexamroomstudent::Getoptionprocess()
{
    return zvGuarded(kClass, "Getoptionprocess", QStringLiteral("ERR"), [&]() -> QString {
        QMap<int, QVariantMap> choiceRows;
        QMap<int, QVariantMap> operationRows;
        {
            BorrowedTable table("0");
            table->databasename = dbpath;
            table->Getobjectlist(QStringLiteral(
                "select Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_guid,"
                "length(Zizezizidi_AssessmentItem_answer) from Zizezizidi_AssessmentItem where "
                "Zizezizidi_AssessmentItem_interactionType<4  order by "
                "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_sortID "));
            choiceRows = table->resultlist;
            table->Getobjectlist(QStringLiteral(
                "select Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_guid,"
                "Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem where "
                "Zizezizidi_AssessmentItem_interactionType>3  order by "
                "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_sortID "));
            operationRows = table->resultlist;
            table->resultlist.clear();
        }
        // Rows are read as rows, so a comma in a stored answer cannot shift
        // the triples; the reply keeps its flat form.
        QStringList pieces;
        auto addRows = [&](const QMap<int, QVariantMap> &rows, const char *third) -> QString {
            for (const QVariantMap &row : rows) {
                const QString type = cell(row, kItemType);
                bool number = false;
                const int value = type.toInt(&number, 10);
                const auto found = questiontypemap.constFind(number ? value : 0);
                if (found == questiontypemap.constEnd())
                    return QString::fromUtf8(kTypeError) + type;
                pieces << found.value() << cell(row, kItemGuid) << cell(row, third);
            }
            return QString();
        };
        QString error = addRows(choiceRows, kAnswerLength);
        if (error.isEmpty())
            error = addRows(operationRows, kAnswer);
        if (!error.isEmpty())
            return error;
        if (pieces.isEmpty()) // an empty paper reads as one piece of type 0
            return QString::fromUtf8(kTypeError);
        return QStringLiteral("+OK") + pieces.join(QLatin1Char(','));
    });
}

QString tzvexamroomstudent::Gethistroydoc(QString questionguid)
{
    return zvGuarded(kClass, "Gethistroydoc", QString(), [&]() -> QString {
        BorrowedTable table("100");
        table->databasename = dbpath;
        table->Getobj(QStringLiteral("select * from Zizezizidi_RUDMaterial where "
                                     "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid=")
                      + zvSqlQuote(questionguid));
        const auto content = table->currentmap.constFind(QStringLiteral("content"));
        if (content == table->currentmap.constEnd())
            return QString();
        const QString text = content.value().toString();
        table->currentmap.clear();
        return text;
    });
}
