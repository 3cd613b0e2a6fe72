// tzvsyndata: the question store and the candidates' papers.
//
// LoadQuestionToMap (GUI thread, or a set-up step) builds a new question
// store from proxy.db and publishes it whole, then starts the paper pool.
//
// Createpapertwo and Createpaper run on job threads, many candidates at
// once. Each holds its candidate's paper lock (one of a fixed set, chosen
// by the guid) from start to end, so two requests of one candidate never
// copy or narrow the same answer database at once, while other candidates
// go on. The pool lock is taken only to take names from Paperpoolmap; the
// whole-file copy runs outside both the pool lock and the student-state
// lock. Lock order: paper lock, then pool lock; the student-state lock is
// taken alone, for the elective module.
#include "tzvsyndata.h"

#include "tzvassessment.h"
#include "tzvassessmentitem.h"
#include "tzvcms_image.h"
#include "tzvcommitpaper.h"
#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "tzvfileback.h"
#include "tzvoption.h"
#include "tzvpaperthread.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvexamstateslot.h"
#include "zvpaperlock.h"
#include "zvpaperpool.h"
#include "zvquestionstore.h"
#include "zvsqlcipher.h"
#include "zvsqltext.h"
#include "zvtablepool.h"
#include "zvwebroom.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>

namespace {

const char kClass[] = "tzvsyndata";

const char kPoolEmpty[] = "ERR试卷正在生成请稍后。";
const char kPoolUnreadable[] = "ERR创建学生答卷失败请联系管理员重新启动考试代理。";
const char kNotWritten[] = "ERR创建学生答卷失败请重新操作。";
const char kNotMarked[] = "ERR创建学生答卷失败,答卷有被使用过的痕迹，请重新操作。";
const char kUnreadable[] = "ERR读取学生答卷失败,请稍后重新登录。";
// A guid that is no guid names no answer database.
const char kBadGuid[] = "ERR考生信息有误,不能创建答卷,请联系管理员。";
const char kTampered[] = "ERR学生答卷有篡改痕迹，请联系管理员。";
const char kNarrowFailed[] = "ERR更新模块数据错误请重新操作。";
const char kModuleNotStored[] = "ERR添加模块错误请重新操作。";
const char kNoModuleQuestions[] = "ERR所选模块没有试题，请重新选择。";

const char kItemColumn[] = "FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid";

// A table object borrowed from the pool for one call, given back on every path.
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
    tzvmodelparent *get() const { return record; }

private:
    QString kind;
    tzvmodelparent *record;
};

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The pool paper's bytes as the candidate's answer database at path, marked
// with the candidate's code (its row in Examination_Student): the copy is
// written and marked aside, synced once and renamed into place, so the file
// at path never is there unmarked or half written. The aside copy is seen by
// nobody: it is marked without a rollback journal or syncs of its own.
// kNotWritten or kNotMarked on failure (nothing left aside), else null.
// *onlyMark tells whether the file holds the code as its one mark (what the
// login's mark check asks), read on the same connection.
const char *writeMarked(const QString &path, const QByteArray &bytes, const QString &code, bool *onlyMark)
{
    *onlyMark = false;
    const QString aside = path + QStringLiteral(".part");
    const QByteArray asideName = QFile::encodeName(aside);
    {
        QFile file(aside);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || !file.flush()) {
            file.close();
            QFile::remove(aside);
            return kNotWritten;
        }
    }
    ZvSqlCipher::initLibrary();
    sqlite3 *db = nullptr;
    bool marked = sqlite3_open_v2(asideName.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
                      == SQLITE_OK
                  && ZvSqlCipher::keyConnection(db, ZvSqlCipher::configuredKey()) == SQLITE_OK
                  && sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr)
                         == SQLITE_OK;
    if (marked) {
        sqlite3_stmt *stmt = nullptr;
        marked = sqlite3_prepare_v2(db,
                                    "insert into Examination_Student(Examination_Student_guid) select ?1 where not "
                                    "exists (select 1 from Examination_Student where Examination_Student_guid=?1)",
                                    -1, &stmt, nullptr)
                     == SQLITE_OK
                 && ZvSqlCipher::bindAll(stmt, {code}) && sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
    }
    if (marked) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "select Examination_Student_guid from Examination_Student", -1, &stmt, nullptr)
            == SQLITE_OK) {
            QStringList marks;
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                const unsigned char *cell = sqlite3_column_text(stmt, 0);
                marks << (cell ? QString::fromUtf8(reinterpret_cast<const char *>(cell)) : QString());
            }
            *onlyMark = rc == SQLITE_DONE && marks == QStringList{code};
        }
        sqlite3_finalize(stmt);
    }
    marked = sqlite3_close(db) == SQLITE_OK && marked;
    if (!marked) {
        QFile::remove(aside);
        return kNotMarked;
    }
    // No journal of an earlier file of this name meets the new one.
    if (!ZvSqlCipher::syncPath(aside, O_RDONLY) || !ZvSqlCipher::renameOver(aside, path)) {
        QFile::remove(aside);
        return kNotWritten;
    }
    ZvSqlCipher::syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    return nullptr;
}

// An answer database that failed its mark check goes aside under a name of
// its own, so that the next login finds no file and gets a fresh paper.
// A free name beside path for a file kept aside.
QString asideName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    QString target = path + QLatin1Char('.') + stamp + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".bak");
    return target;
}

bool moveAside(const QString &path)
{
    return QFile::rename(path, asideName(path));
}

// The variant of papermethod 1: "1" for a code ending in an odd digit, else "2".
QString variantOf(const QString &code)
{
    const QChar last = code.isEmpty() ? QChar() : code.at(code.size() - 1);
    const bool odd = last >= QLatin1Char('0') && last <= QLatin1Char('9') && (last.unicode() - '0') % 2 == 1;
    return odd ? QStringLiteral("1") : QStringLiteral("2");
}

// The pool file a new answer database is copied from, relative to the
// program folder; empty when the pool has none. consume: the file serves
// this candidate only.
QString takePoolPaper(int papermethod, const QString &assessmentguid, const QString &code, bool *consume)
{
    *consume = false;
    QMutexLocker pool(&commoninstance->papermutex);
    if (Paperpoolmap.isEmpty())
        return QString();
    if (papermethod == 1) {
        // The variant is entered once its file is complete.
        const QString name = ZvPaperPool::fileName(assessmentguid + variantOf(code));
        return Paperpoolmap.contains(name) ? ZvPaperPool::folder() + name : QString();
    }
    if (papermethod == 4)
        return ZvPaperPool::folder() + Paperpoolmap.firstKey();
    while (!Paperpoolmap.isEmpty()) {
        const QString name = ZvPaperPool::folder() + Paperpoolmap.firstKey();
        Paperpoolmap.erase(Paperpoolmap.begin());
        if (QFileInfo::exists(appdir + name)) {
            *consume = true;
            return name;
        }
    }
    return QString();
}

// The numbered statements of the module choice; empty types when the
// module names no paper rule.
QMap<int, QString> narrowingStatements(const QStringList &types, const QStringList &knowledge)
{
    QMap<int, QString> statements;
    statements.insert(1, QStringLiteral("delete from Zizezizidi_AssessmentItem where "
                                        "Zizezizidi_AssessmentItem_interactionType not in (")
                             + types.join(QLatin1Char(',')) + QLatin1Char(')'));
    if (!knowledge.isEmpty()) {
        statements.insert(2, QStringLiteral("delete from Zizezizidi_AssessmentItem where "
                                            "Zizezizidi_AssessmentItem_interactionType<4 and "
                                            "Zizezizidi_AssessmentItem_keys not in (")
                                 + knowledge.join(QLatin1Char(',')) + QStringLiteral(") and ")
                                 + QLatin1String(kItemColumn) + QStringLiteral("=''"));
    }
    // Sub-questions whose parent question is gone.
    statements.insert(statements.size() + 1,
                      QStringLiteral("delete from Zizezizidi_AssessmentItem where ") + QLatin1String(kItemColumn)
                          + QStringLiteral("<>'' and ") + QLatin1String(kItemColumn)
                          + QStringLiteral(" not in (select DISTINCT Zizezizidi_AssessmentItem_guid "
                                           " from Zizezizidi_AssessmentItem) "));
    return statements;
}

} // namespace

// ---- question store --------------------------------------------------------

bool tzvsyndata::LoadQuestionToMap()
{
    return zvGuarded(kClass, "LoadQuestionToMap", false, [&] {
        static std::mutex loading; // one load at a time, so none is lost
        std::lock_guard<std::mutex> serial(loading);

        // A read of proxy.db that fails publishes nothing: the store in
        // place stays, and no pool starts on a paper half read.
        bool unread = false;
        const auto stopped = [&](const QString &why) {
            seterror(why);
            QMutexLocker locker(&fieldmutex);
            funread = unread;
            return false;
        };
        tzvAssessment papers;
        papers.Getobjectlist(QStringLiteral("select * from Zizezizidi_Assessment where Zizezizidi_Assessment_dbstate=1"));
        unread = failedread(papers);
        if (unread)
            return stopped(QString::fromUtf8(kUnread));
        if (papers.resultlist.isEmpty())
            return stopped(QStringLiteral("题目为空"));
        QStringList quoted;
        for (const QVariantMap &row : qAsConst(papers.resultlist)) {
            const QString guid = row.value(QStringLiteral("guid")).toString();
            if (!guid.isEmpty())
                quoted << zvSqlQuote(guid);
        }
        const QString guids = quoted.join(QLatin1Char(','));
        const QString itemguidsql = QStringLiteral("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem "
                                                   "where FK_Zizezizidi_Assessment_AssessmentItem_Guid in (")
                                    + guids + QLatin1Char(')');
        {
            QMutexLocker locker(&fieldmutex);
            fpaperguids = guids;
            fquestionsql = itemguidsql;
        }

        // The option, material and rule-document maps only grow: a new store
        // starts from the published one.
        QSharedPointer<ZvQuestionStore> store(new ZvQuestionStore(*ZvQuestionStore::current()));

        {
            tzvAssessmentItem items;
            items.Getobjectlist(QStringLiteral("select * from Zizezizidi_AssessmentItem where "
                                               "FK_Zizezizidi_Assessment_AssessmentItem_Guid in (")
                                + guids + QStringLiteral(") "));
            for (const QVariantMap &row : qAsConst(items.resultlist))
                store->AssessmentguidOptionmap.insert(row.value(QStringLiteral("guid")).toString(), QVariantMap());
            items.Getguidmap(store->AssessmentguidItemmap);
            unread |= failedread(items);
        }
        {
            tzvOption options;
            options.Getobjectlist(QStringLiteral("select * from Zizezizidi_Option where "
                                                 "FK_Zizezizidi_AssessmentItem_Option_Guid in (")
                                  + itemguidsql + QLatin1Char(')'));
            for (const QVariantMap &row : qAsConst(options.resultlist)) {
                const QString question = row.value(QStringLiteral("FK_Zizezizidi_AssessmentItem_Option_Guid")).toString();
                const auto entry = store->AssessmentguidOptionmap.find(question);
                if (entry == store->AssessmentguidOptionmap.end())
                    continue;
                entry.value().insert(row.value(QStringLiteral("guid")).toString().toUpper(),
                                     row.value(QStringLiteral("content")));
            }
            options.Getguidvaluemap(QStringLiteral("FK_Zizezizidi_AssessmentItem_Option_Guid"));
            store->AssessmentguidOptionrowmap = options.groupmap;
            unread |= failedread(options);
        }
        const QString materials = LoadMaterialToMap(*store, itemguidsql);
        if (materials != QLatin1String("+OK")) {
            // Reported, and the rest of the paper is still served.
            seterror(materials);
            ZvCommon::AppendLogLine(materials);
        }
        {
            TZVCommitpaper answers;
            answers.Getobjectlist(QStringLiteral(
                "select Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_score,"
                "Zizezizidi_AssessmentItem_interactionType from Zizezizidi_AssessmentItem"));
            answers.Getguidmap(store->Commitpapermap);
            unread |= failedread(answers);
        }
        {
            tzvRUDRuleItem rules;
            rules.Getobjectlist(QStringLiteral("select * from Zizezizidi_RUDRuleItem"));
            rules.Getguidmap(store->Ruleitemmap);
            rules.Getguidvaluemap(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid"));
            store->AssessmentguidRulemap = rules.groupmap;
            unread |= failedread(rules);
        }
        {
            store->Imagefilemap.clear();
            TZVCMS_Image images;
            images.Getobjectlist(QStringLiteral(
                "select CMS_Image_guid,CMS_Image_fileName from CMS_Image where CMS_Image_fileName like '%.%'"));
            for (const QVariantMap &row : qAsConst(images.resultlist)) {
                const QString name = row.value(QStringLiteral("fileName")).toString();
                const QString guid = row.value(QStringLiteral("guid")).toString().toUpper();
                store->Imagefilemap.insert(guid, guid + name.mid(name.lastIndexOf(QLatin1Char('.'))).left(4));
            }
            unread |= failedread(images);
        }
        {
            store->Ruleweightmap.clear();
            tzvRUDRuleItem weights;
            weights.Getobjectlist(QStringLiteral(
                "select FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid,sum(Zizezizidi_RUDRuleItem_weight)as "
                "Zizezizidi_RUDRuleItem_weight from Zizezizidi_RUDRuleItem group by "
                "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid"));
            for (const QVariantMap &row : qAsConst(weights.resultlist))
                store->Ruleweightmap.insert(row.value(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid")).toString(),
                                            float(row.value(QStringLiteral("weight")).toString().toInt()));
            unread |= failedread(weights);
        }
        {
            tzvAssessmentItem questions;
            questions.Getobjectlist(QStringLiteral("select Zizezizidi_AssessmentItem_guid,"
                                                   "Zizezizidi_AssessmentItem_interactionType from "
                                                   "Zizezizidi_AssessmentItem "));
            store->Questionrecord = questions.resultlist;
            unread |= failedread(questions);
        }
        {
            tzvRUDMaterial materials;
            materials.Getobjectlist(QStringLiteral("select Zizezizidi_RUDMaterial_guid,"
                                                   "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid from "
                                                   "Zizezizidi_RUDMaterial"));
            store->Material = materials.resultlist;
            materials.Getkeymap(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid"), store->Materialkeymap);
            unread |= failedread(materials);
        }
        if (unread)
            return stopped(QString::fromUtf8(kUnread));
        {
            QMutexLocker locker(&fieldmutex);
            funread = false;
        }
        const bool questions = !store->Questionrecord.isEmpty();
        ZvQuestionStore::publish(store);
        const bool loaded = materials == QLatin1String("+OK");

        if (questions && !isbackserver) {
            if (!paperthread) {
                paperthread = new tzvpaperThread(nullptr);
                paperthread->papermethod = ZvWebRoom::examslot().current()->GETpapermethod();
                paperthread->examcode = ZvWebRoom::room()->examcode.toUpper();
            }
            paperthread->start(QThread::InheritPriority); // no effect while it runs
        }
        return loaded;
    });
}

QString tzvsyndata::LoadMaterialToMap(ZvQuestionStore &store, const QString &itemguidsql)
{
    return zvGuarded(kClass, "LoadMaterialToMap", QString(), [&]() -> QString {
        tzvRUDMaterial materials;
        materials.Getobjectlist(QStringLiteral("select * from Zizezizidi_RUDMaterial where "
                                               "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid in (")
                                + itemguidsql + QLatin1Char(')'));
        // Every material is loaded; the questions without rules are named.
        QStringList withoutRules;
        for (const QVariantMap &row : qAsConst(materials.resultlist)) {
            const QString question = row.value(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid")).toString();
            store.Materialcontentmap.insert(question, row.value(QStringLiteral("content")).toString());
            tzvRUDRuleItem rules;
            rules.Getobjectlist(QStringLiteral("select * from Zizezizidi_RUDRuleItem where "
                                               "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid=")
                                + zvSqlQuote(question));
            if (rules.resultlist.isEmpty()) {
                withoutRules << question;
                continue;
            }
            store.Rulexmlmap.insert(question, rules.maptoxml());
        }
        if (!withoutRules.isEmpty())
            return QStringLiteral("RUDRuleItem读取测评规则失败") + withoutRules.join(QLatin1Char(','));
        return QStringLiteral("+OK");
    });
}

void tzvsyndata::restartpaperpool()
{
    zvGuardedVoid(kClass, "restartpaperpool", [&] { stoppaperthread(); });
}

void tzvsyndata::stoppaperthread()
{
    if (!paperthread)
        return;
    paperthread->requestInterruption(); // a running tick ends after its paper
    paperthread->quit();
    paperthread->wait();
    delete paperthread;
    paperthread = nullptr;
}

// ---- paper assignment ------------------------------------------------------

QString tzvsyndata::Createpapertwo(tzvexamroomstudent *student)
{
    return zvGuarded(kClass, "Createpapertwo", QStringLiteral("ERR"), [&]() -> QString {
        if (!student)
            return QStringLiteral("ERR");
        if (!student->namesanswerdb())
            return text(kBadGuid);
        std::lock_guard<std::mutex> lock(zvPaperLockOf(student->GETguid()));
        return createpapertwoLocked(student);
    });
}

// The caller holds the candidate's paper lock and checked that the student
// names an answer database.
QString tzvsyndata::createpapertwoLocked(tzvexamroomstudent *student)
{
    QDir().mkpath(appdir + QStringLiteral("zvproxydata/db"));
    const QString path = appdir + student->dbpath;
    BorrowedTable table("1");
    table->databasename = student->dbpath;
    if (student->databasename != student->dbpath)
        student->databasename = student->dbpath;

    bool exists = QFileInfo::exists(path);
    if (exists) {
        const QString count =
            table->Getobjliststr(QStringLiteral("select count(1) from Zizezizidi_AssessmentItem"), 1).trimmed();
        if (count.isEmpty() && QFileInfo(path).size() > 0) {
            // Unreadable: never deleted. A copy is kept aside, the file stays
            // and this login fails; the next one reads it again.
            const QString aside = asideName(path);
            const bool copied = QFile::copy(path, aside);
            ZvCommon::AppendLogLine(QStringLiteral("考生") + student->usercode + QStringLiteral("的答卷")
                                    + student->dbpath + QStringLiteral("读取失败,未删除")
                                    + (copied ? QStringLiteral(",副本") + QFileInfo(aside).fileName()
                                              : QStringLiteral(",副本未能保存")));
            return text(kUnreadable);
        }
        if (count.toInt() < 1) {
            ZvSqlCipher::removeDatabase(path); // an empty file or a paper without questions is replaced
            exists = false;
        }
    }
    if (!exists) {
        const int papermethod = ZvWebRoom::examslot().current()->GETpapermethod();
        bool consume = false;
        const QString source = takePoolPaper(papermethod, exambatch().assessmentguid, student->usercode, &consume);
        if (source.isEmpty())
            return text(kPoolEmpty);
        QByteArray bytes;
        if (!ZvCommon::getByteFromFile(appdir + source, bytes))
            return text(kPoolUnreadable);
        // Nothing is left at path when this fails: the next login starts again.
        bool onlyMark = false;
        const char *failed = writeMarked(path, bytes, student->usercode, &onlyMark);
        if (failed != kNotWritten && consume)
            ZvCommon::DeleteFileIfExists(appdir + source);
        if (failed)
            return text(failed);
        // Only what the pool put in: a load removes it unless written to since.
        student->papermade();
        // A standby lists it from now on (main mode of the replication).
        if (fileback)
            fileback->addFileTowatch(path);
        // Marked just now with the code alone: the check below would read the same.
        if (onlyMark)
            return QStringLiteral("+OK");
    }
    const QString mark = student->checkstuguidfromdb(table.get());
    if (mark == QLatin1String("OK"))
        return QStringLiteral("+OK");
    if (mark != QStringLiteral("验证数据库不合法"))
        return text(kNotWritten);
    moveAside(path);
    return text(kTampered);
}

QString tzvsyndata::Createpaper(tzvexamroomstudent *student, QString electiveid)
{
    return zvGuarded(kClass, "Createpaper", QStringLiteral("ERR"), [&]() -> QString {
        if (!student)
            return QStringLiteral("ERR");
        if (!student->namesanswerdb())
            return text(kBadGuid);
        std::lock_guard<std::mutex> lock(zvPaperLockOf(student->GETguid()));
        if (!QFileInfo::exists(appdir + student->dbpath)) {
            const QString made = createpapertwoLocked(student);
            if (made != QLatin1String("+OK"))
                return made;
        }
        if (electiveid == QLatin1String("100"))
            return QStringLiteral("+OK");
        if (electiveid.isEmpty()) {
            QMutexLocker state(&commoninstance->statemutex);
            student->electiveid.clear();
            return QStringLiteral("+OK");
        }

        const QSharedPointer<TZVExamState> settings = ZvWebRoom::examslot().current();
        QStringList groups;
        for (const QVariant &entry : qAsConst(settings->papermodulegrouplist)) {
            const QVariantMap group = entry.toMap();
            const QString name = group.value(QStringLiteral("groupname")).toString();
            if (!name.isEmpty() && electiveid.contains(name))
                groups << group.value(QStringLiteral("guid")).toString();
        }
        QStringList types;
        for (const QVariant &entry : qAsConst(settings->paperrulelist)) {
            const QVariantMap rule = entry.toMap();
            // A rule of no chosen group (or of none at all) draws nothing.
            if (!groups.contains(rule.value(QStringLiteral("papergroupid")).toString()))
                continue;
            bool number = false;
            const int type = rule.value(QStringLiteral("interactiontype")).toString().toInt(&number);
            if (number)
                types << QString::number(type);
        }
        // A text that names no module group, or a group that names no paper
        // rule, would keep no question at all: refused, nothing changes.
        if (types.isEmpty())
            return text(kNoModuleQuestions);

        QStringList knowledge;
        const QString modules = papermoduletext();
        if (!modules.isEmpty()) {
            QDomDocument document;
            document.setContent(modules);
            for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
                const QDomElement element = node.toElement();
                const QString name = element.attribute(QStringLiteral("attrname"));
                if (!name.isEmpty() && electiveid.contains(name))
                    knowledge << zvSqlQuote(element.attribute(QStringLiteral("knowledgeguid")));
            }
        }

        BorrowedTable table("0");
        table->databasename = student->dbpath;
        QMap<int, QString> statements = narrowingStatements(types, knowledge);
        if (!table->Sqltran(statements))
            return text(kNarrowFailed);
        table->databasename = QStringLiteral("proxy.db");
        // The guid is stored in any case; the candidate knows it upper-cased.
        QString sql = QStringLiteral("update Examination_Student set Examination_Student_electiveid=")
                      + zvSqlQuote(electiveid) + QStringLiteral(" where upper(Examination_Student_guid)=")
                      + zvSqlQuote(student->GETguid());
        QString where;
        if (!table->updatesql(sql, where))
            return text(kModuleNotStored);
        QMutexLocker state(&commoninstance->statemutex);
        student->electiveid = electiveid;
        return QStringLiteral("+OK");
    });
}
