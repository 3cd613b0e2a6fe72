// CommitQuestion: one rule group of one candidate through the scoring
// component. Runs on the worker's thread; the document calls of every
// application but 14 run on the GUI thread (DocumentStep).
#include "tzvcommitrule.h"

#include "tsoftversion.h"
#include "tzvcommitrule_p.h"
#include "tzvrudmaterial.h"
#include "zvcommon.h"
#include "zvcomobject.h"
#include "zvdrives.h"
#include "zvquestionstore.h"
#include "zvserverhost.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

namespace {

const char *const GetUserCode = "getusercode(const QString&,QString&,QString,)";
const char *const StrToDir = "strtodir(const QString&,const QString&)";
const char *const OpenDoc = "opendoc(const QString&,const int&,const int&)";
const char *const LoadCommitXml = "loadcommitxml(const QString&)";
const char *const CloseDoc = "closedoc(const QString&)";
const char *const GetCommitXmlValue = "getcommitxmlvalue()";

// Application id of the two animation entries, whose documents are read on
// the worker's thread.
constexpr int kFlashAppid = 14;
// The open mode the evaluation passes.
constexpr int kOpenMode = 3;

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString notInstalled(const QString &version)
{
    return QStringLiteral("未检测到") + version + QStringLiteral("版本的软件,请正确安装!");
}

QString newId()
{
    return QUuid::createUuid().toString();
}

QString call(ZvAxObject *object, const char *signature, const QVariantList &args = {})
{
    return object->dynamicCall(signature, args).toString();
}

// The four document calls, as both threads make them: opened or not, the
// rules are loaded, the document closed and the result taken.
void readDocument(ZvAxObject *object, int appid, const QString &docname, const QString &rulexml,
                  const QString &version, QString *result, QString *resultxml)
{
    *result = QStringLiteral("+OK");
    if (call(object, OpenDoc, {docname, appid, kOpenMode}) != QLatin1String("+OK"))
        *result = notInstalled(version);
    call(object, LoadCommitXml, {rulexml});
    call(object, CloseDoc, {QStringLiteral("2flash")});
    *resultxml = call(object, GetCommitXmlValue);
}

} // namespace

bool tzvCommitRule::stepstillrunning()
{
    if (!pendingstep)
        return false;
    if (pendingstep->phase.load() != DocumentStep::Done)
        return true;
    pendingstep.reset();
    return false;
}

bool tzvCommitRule::documentstep(ZvAxObject *object, QString &message)
{
    const QString version = versiontext;
    if (currentsoft->appid == kFlashAppid) {
        // Read here; a document that did not open keeps the rules unloaded.
        commitresult = QStringLiteral("+OK");
        if (call(object, OpenDoc, {commitdocpath, kFlashAppid, kOpenMode}) != QLatin1String("+OK")) {
            commitresult = notInstalled(version);
            message = commitresult;
            return false;
        }
        call(object, LoadCommitXml, {commitxml});
        call(object, CloseDoc, {QStringLiteral("2flash")});
        commitxml = call(object, GetCommitXmlValue);
        message = commitresult;
        return true;
    }

    auto step = std::make_shared<DocumentStep>();
    step->object = object;
    step->appid = currentsoft->appid;
    step->name = currentsoft->name;
    step->docname = commitdocpath;
    step->rulexml = commitxml;
    step->versiontext = version;
    ZvServerHost::instance()->runOnGuiThread(
        [step] {
            int expected = DocumentStep::Waiting;
            if (!step->phase.compare_exchange_strong(expected, DocumentStep::Running))
                return;
            try {
                readDocument(step->object, step->appid, step->docname, step->rulexml, step->versiontext,
                             &step->result, &step->resultxml);
            } catch (...) {
                // The worker finds whatever was set before the fault.
            }
            step->phase.store(DocumentStep::Done);
        },
        documenttimeoutms);
    int expected = DocumentStep::Waiting;
    if (!step->phase.compare_exchange_strong(expected, DocumentStep::GivenUp)
        && step->phase.load() != DocumentStep::Done) {
        // Still running: no component call until it has ended.
        pendingstep = step;
    }
    if (step->phase.load() != DocumentStep::Done) {
        message = QStringLiteral("等待测评组件超时") + step->name + QStringLiteral(",文档") + commitdocpath;
        return false;
    }
    commitresult = step->result;
    commitxml = step->resultxml;
    message = commitresult;
    // A document that did not open scores nothing: every application fails here.
    return commitresult == QLatin1String("+OK");
}

bool tzvCommitRule::CommitQuestion(QString &message, const QString &code, tzvRUDMaterial *material)
{
    ZvAxObject *object = findCommitComobj();
    if (!object) {
        message = (currentsoft ? currentsoft->name : QString()) + QStringLiteral("初始化对象出错");
        return false;
    }
    try {
        const QString logfile =
            appdir + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt");
        faileddocument = commitdocpath;
        call(object, GetUserCode, {code, newId(), commitguid});
        const QString doc = ZvDrives::map(QStringLiteral("c:/myexam/") + code + QLatin1Char('/') + commitguid
                                          + QStringLiteral("/doc"));
        if (!QDir(doc).exists()) {
            const QString answer = material->currentmap.value(QStringLiteral("content")).toString();
            material->currentmap.insert(QStringLiteral("content"), QString());
            const QString materialguid = material->currentmap.value(QStringLiteral("guid")).toString();
            if (answer.isEmpty()) {
                message = QStringLiteral("试题答案为空") + materialguid;
                return false;
            }
            const QString question = material->currentmap.value(QStringLiteral("AssessmentItemGuid")).toString();
            const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
            const auto source = store->Materialcontentmap.constFind(question);
            if (source != store->Materialcontentmap.constEnd()) {
                if (call(object, StrToDir, {QString(), source.value()}) == QLatin1String("+ERROR"))
                    ZvCommon::AppendStrFromFile(logfile, stamp() + QStringLiteral("解压缩原始文件目录") + question
                                                             + QStringLiteral("失败"));
            } else {
                ZvCommon::AppendStrFromFile(logfile, stamp() + QStringLiteral("找不到原始文件目录") + question
                                                         + QStringLiteral("失败"));
            }
            call(object, StrToDir, {QStringLiteral("createdoc"), QString()});
            if (call(object, StrToDir, {QStringLiteral("doc"), answer}) == QLatin1String("+ERROR")) {
                message = materialguid + QStringLiteral("解压数据失败,请重试。");
                return false;
            }
        }
        return documentstep(object, message);
    } catch (...) {
        message = QStringLiteral("对象出错");
        return false;
    }
}
