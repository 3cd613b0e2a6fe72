// The worker's queue, loop and day log, and the scoring-object cache.
// CommitStudent is in tzvcommitrule_student.cpp, CommitQuestion and the
// document step in tzvcommitrule_question.cpp.
#include "tzvcommitrule.h"

#include "zvguid.h"

#include "tsoftversion.h"
#include "tzvcommitrule_p.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvcomobject.h"
#include "zvcrashguard.h"
#include "zvdrives.h"
#include "zvserverhost.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <atomic>

namespace {

std::atomic<tzvCommitRule *> g_commitrule{nullptr};

// The scoring-object cache. Written only while the worker does not run;
// the lock keeps the rare reads and writes apart all the same.
QMutex g_comobjLock;
QMap<int, ZvAxObject *> g_comobjs; // owned

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

void clearrecord(tzvmodelparent *record)
{
    record->currentmap.clear();
    record->resultlist.clear();
}

} // namespace

bool ZvCommitNames::plain(const QString &name)
{
    return name.size() <= kMaxNameLength && zvIsPlainFileName(name);
}

tzvCommitRule::tzvCommitRule(QObject *parent)
    : QObject(parent)
{
    softversion = new TSoftversion(this);
    softversion->loadxmltolist(TSoftversion::builtinxml());
}

tzvCommitRule::~tzvCommitRule()
{
    tzvCommitRule *self = this;
    g_commitrule.compare_exchange_strong(self, nullptr);
}

tzvCommitRule *tzvCommitRule::serverinstance()
{
    return g_commitrule.load();
}

void tzvCommitRule::setserverinstance(tzvCommitRule *instance)
{
    g_commitrule.store(instance);
}

void tzvCommitRule::addcommitcode(const QString &code)
{
    addcode(code, false);
}

void tzvCommitRule::addcode(const QString &code, bool refilled)
{
    QMutexLocker lock(&queuemutex);
    if (refilled) {
        if (tries.value(code) >= kMaxTries)
            return;
    } else {
        tries.remove(code);
        givenupcodes.remove(code);
    }
    // Exact codes: a code that is part of a longer one is still queued.
    if (!commitqueue.contains(code))
        commitqueue.append(code);
}

QString tzvCommitRule::takecommitcode()
{
    QMutexLocker lock(&queuemutex);
    return commitqueue.isEmpty() ? QString() : commitqueue.takeFirst();
}

QString tzvCommitRule::givenup(const QString &code) const
{
    QMutexLocker lock(&queuemutex);
    return givenupcodes.value(code);
}

QStringList tzvCommitRule::queuedcodes() const
{
    QMutexLocker lock(&queuemutex);
    return commitqueue;
}

void tzvCommitRule::requeststop()
{
    QMutexLocker locker(&stopmutex);
    stoprequested = true;
    stopcondition.wakeAll();
}

bool tzvCommitRule::stopping() const
{
    QMutexLocker locker(&stopmutex);
    return stoprequested;
}

bool tzvCommitRule::pause(int ms)
{
    QMutexLocker locker(&stopmutex);
    if (!stoprequested)
        stopcondition.wait(&stopmutex, ulong(ms));
    return !stoprequested;
}

void tzvCommitRule::insertCommitComobj(int appid, ZvAxObject *object)
{
    ZvAxObject *replaced = nullptr;
    {
        QMutexLocker locker(&g_comobjLock);
        replaced = g_comobjs.value(appid);
        g_comobjs.insert(appid, object);
    }
    delete replaced;
}

ZvAxObject *tzvCommitRule::commitComobj(int appid)
{
    QMutexLocker locker(&g_comobjLock);
    return g_comobjs.value(appid);
}

QList<ZvAxObject *> tzvCommitRule::takeCommitComobjs()
{
    QMutexLocker locker(&g_comobjLock);
    const QList<ZvAxObject *> objects = g_comobjs.values();
    g_comobjs.clear();
    return objects;
}

ZvAxObject *tzvCommitRule::findCommitComobj()
{
    return zvGuarded("tzvCommitRule", "findCommitComobj", static_cast<ZvAxObject *>(nullptr), [&] {
        return currentsoft ? commitComobj(currentsoft->appid) : nullptr;
    });
}

bool tzvCommitRule::workfolder(const QString &code, QString *folder)
{
    if (!ZvCommitNames::plain(code))
        return false;
    const QString root = ZvDrives::map(QStringLiteral("c:/myexam"));
    const QString path = root + QLatin1Char('/') + code;
    // An existing folder must not lead elsewhere through a link.
    const QFileInfo info(path);
    if (info.isSymLink())
        return false;
    if (info.exists()) {
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        if (canonicalRoot.isEmpty() || !info.canonicalFilePath().startsWith(canonicalRoot + QLatin1Char('/')))
            return false;
    }
    if (folder)
        *folder = path;
    return true;
}

void tzvCommitRule::postMessageToWord()
{
}

void tzvCommitRule::refill(tzvStudent *record)
{
    record->databasename = QStringLiteral("proxy.db");
    const QString codes = record->Getobjliststr(
        QStringLiteral("select Examination_Student_code from Examination_Student where Examination_Student_inceptASIRes=1"),
        1);
    const QStringList waiting = codes.split(QLatin1Char(','), Qt::SkipEmptyParts);
    {
        // Counts of candidates no longer waiting are dropped, so the map
        // stays within the room's candidates.
        QMutexLocker lock(&queuemutex);
        for (auto it = tries.begin(); it != tries.end();) {
            if (waiting.contains(it.key()))
                ++it;
            else
                it = tries.erase(it);
        }
        for (auto it = givenupcodes.begin(); it != givenupcodes.end();) {
            if (waiting.contains(it.key()))
                ++it;
            else
                it = givenupcodes.erase(it);
        }
    }
    for (const QString &code : waiting)
        addcode(code, true);
}

void tzvCommitRule::evaluate(const QString &code, tzvStudent *student, tzvRUDRuleItem *rules,
                             tzvRUDMaterial *material)
{
    ZvCommon::AppendStrFromFile(daylog, stamp() + QStringLiteral(":开始测评") + code + QStringLiteral("#13#10---"));
    clearrecord(material);
    clearrecord(rules);
    QString message;
    faileddocument.clear();
    failedquestion.clear();
    const bool done = CommitStudent(code, student, rules, material, message);
    int failed = 0;
    {
        QMutexLocker lock(&queuemutex);
        if (done) {
            tries.remove(code);
            givenupcodes.remove(code);
        } else {
            failed = ++tries[code];
            if (failed >= kMaxTries)
                givenupcodes.insert(code, failedquestion.isEmpty() ? message : failedquestion + QLatin1Char(' ') + message);
        }
    }
    if (done)
        message.clear();
    // Every try starts from a fresh work folder.
    QString folder;
    if (workfolder(code, &folder))
        ZvCommon::deleteDir(folder + QLatin1Char('/'));
    ZvCommon::AppendStrFromFile(daylog, stamp() + QStringLiteral(":测评结束") + code + message
                                            + QStringLiteral("#13#10------"));
    if (failed >= kMaxTries) {
        ZvCommon::AppendStrFromFile(daylog, stamp() + QStringLiteral(":测评失败%1次,不再测评").arg(failed) + code
                                                + QLatin1Char(',') + faileddocument + QStringLiteral("#13#10------"));
    }
    clearrecord(material);
    clearrecord(rules);
}

void tzvCommitRule::startCommit()
{
    zvGuardedVoid("tzvCommitRule", "startCommit", [&] {
        // Records of this thread; the second student record only refills.
        tzvStudent student;
        tzvStudent refillrecord;
        tzvRUDRuleItem rules;
        tzvRUDMaterial material;
        rules.databasename = QStringLiteral("proxy.db");
        material.databasename = QStringLiteral("proxy.db");
        QDateTime lastwork = QDateTime::currentDateTime();
        daylog = appdir + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt");
        ZvCommon::DeleteFileIfExists(daylog);
        bool windowseen = false;
        while (!stopping()) {
            if (!windowseen) {
                // Nothing is evaluated before the main window has first been
                // shown; hiding it later changes nothing.
                windowseen = ZvServerHost::instance()->windowVisible();
                if (!windowseen) {
                    if (!pause(kWindowPollMs))
                        break;
                    continue;
                }
            }
            if (stepstillrunning()) {
                if (!pause(kPollMs))
                    break;
                continue;
            }
            const QString code = takecommitcode();
            const QDateTime pass = QDateTime::currentDateTime();
            if (!code.isEmpty()) {
                evaluate(code, &student, &rules, &material);
                lastwork = pass;
                continue;
            }
            if (!pause(kPollMs))
                break;
            if (lastwork.addSecs(kRefillSecs) < pass) {
                refill(&refillrecord);
                lastwork = pass;
            }
        }
    });
}

void tzvCommitRulethread::run()
{
    if (commitrule)
        commitrule->startCommit();
}
