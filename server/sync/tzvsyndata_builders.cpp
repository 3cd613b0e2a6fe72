// tzvsyndata: answer databases made outside the login.
//
// MadeEmptyStudb makes a one-question answer database drawn at random from
// the question store (Madehighschoolpaper, RandNUm); Madestupaper gives the
// waiting candidates of the current batch the A or the B variant of the
// paper. Nothing in the server calls them; they run on their caller's
// thread.
//
// Guarantees: a database is built under a temporary name in its final
// folder and renamed into place only when complete, so a failure leaves no
// half file; the candidate's paper lock (zvPaperLockOf) is held around the
// check and the rename, so a login never sees a file change under it; an
// answer database of a candidate who has started is never replaced.
//
// Random draws come from the one process-wide generator (securely seeded
// once) and reach every question. The pending row numbers of the draw
// (Randomnumberlist) are kept under ZvCommon's data mutex, taken alone and
// only for the refill and the removal of one number.
#include "tzvsyndata.h"

#include "tzvassessment.h"
#include "tzvassessmentitem.h"
#include "tzvexambatch.h"
#include "tzvexamcode.h"
#include "tzvexamroomstudent.h"
#include "tzvoption.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvguid.h"
#include "zvpaperlock.h"
#include "zvproxydb.h"
#include "zvquestionstore.h"
#include "zvsqlcipher.h"
#include "zvsqltext.h"
#include "zvwebroom.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>

namespace {

const char kClass[] = "tzvsyndata";

// The most row numbers one refill draws (the store's question count is far lower).
constexpr int kMaxDraws = 100000;

// Pending row numbers of the one-question draw; under commoninstance->datamutex.
QStringList Randomnumberlist;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QString answerFolder()
{
    return appdir + QStringLiteral("zvproxydata/db/");
}

// A new file in folder holding bytes, removed when the object goes unless it
// was put in place; null when it cannot be written.
std::unique_ptr<QTemporaryFile> temporaryCopy(const QString &folder, const QString &stem, const QByteArray &bytes)
{
    std::unique_ptr<QTemporaryFile> file(new QTemporaryFile(folder + stem + QStringLiteral(".XXXXXX.tmp")));
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush())
        return nullptr;
    // Put in place, it is an ordinary file of the folder.
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                         | QFileDevice::ReadOther);
    file->close();
    return file;
}

// Moves a finished temporary file over target in one step (replacing it);
// no journal of the file it replaces meets it.
bool putInPlace(QTemporaryFile &file, const QString &target)
{
    if (!ZvSqlCipher::renameOver(file.fileName(), target))
        return false;
    file.setAutoRemove(false);
    return true;
}

// Puts row on record and inserts the record's values into its database.
bool insertRow(tzvmodelparent &record, const QVariantMap &row, const std::function<void()> &change = {})
{
    record.currentmap = row;
    record.maptoobj();
    if (change)
        change();
    QString sql;
    return record.addsql(sql);
}

// True when the candidate has begun: a state other than 0 in proxy.db or in
// the published room, an answer in the answer database at path, or an
// answer database that cannot be read.
bool candidateStarted(const QString &guid, const QString &code, const QString &path)
{
    tzvmodelparent reader;
    reader.databasename = QStringLiteral("proxy.db");
    const QString state = reader.Getobjliststr(
        QStringLiteral("select count(1) from Examination_Student where Examination_Student_guid=") + zvSqlQuote(guid)
            + QStringLiteral(" and Examination_Student_dbstate<>0"),
        1);
    if (state != QLatin1String("0"))
        return true;
    const ZvRoomStudent student = ZvWebRoom::room()->student(code);
    if (student && student->Getstate() != 0)
        return true;
    if (!QFileInfo::exists(path))
        return false;
    reader.databasename = path;
    const QString answers = reader.Getobjliststr(QString::fromLatin1(kGivenAnswersCountSql), 1);
    return answers != QLatin1String("0");
}

} // namespace

// ---- one-question answer databases -----------------------------------------

QString tzvsyndata::RandNUm(int n)
{
    return zvGuarded(kClass, "RandNUm", QString(), [&]() -> QString {
        if (n < 1)
            return QString();
        const int draws = std::min(n, kMaxDraws) + 1;
        QStringList numbers;
        numbers.reserve(draws);
        for (int i = 0; i < draws; ++i) {
            const int r = int(QRandomGenerator::global()->bounded(quint32(n))) + 1;
            numbers << (r < 10 ? QStringLiteral("0") + QString::number(r) : QString::number(r));
        }
        return numbers.join(QLatin1Char(','));
    });
}

QString tzvsyndata::Madehighschoolpaper(QString path)
{
    return zvGuarded(kClass, "Madehighschoolpaper", text("异常了"), [&]() -> QString {
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        const int count = store->Questionrecord.size();
        if (count == 0)
            return text("ERR题目为空");
        int drawn = 0;
        {
            QMutexLocker locker(&commoninstance->datamutex);
            if (Randomnumberlist.isEmpty())
                Randomnumberlist = RandNUm(count).split(QLatin1Char(','), Qt::KeepEmptyParts);
            drawn = Randomnumberlist.takeFirst().toInt();
        }
        tzvAssessmentItem item;
        item.currentmap = store->Questionrecord.value(drawn, store->Questionrecord.first());
        item.maptoobj();
        const QString guid = item.GETguid();

        const auto question = store->AssessmentguidItemmap.constFind(guid);
        if (question == store->AssessmentguidItemmap.constEnd()) {
            const QString why = QStringLiteral("AssessmentguidItemmap:") + guid;
            qDebug().noquote() << why;
            return why;
        }
        item.currentmap = question.value();
        item.maptoobj();
        item.SETcontent(QString());
        item.SETanswer(QString());
        QMap<int, QString> statements;
        statements.insert(1, item.addsqlgroup());

        const auto rules = store->AssessmentguidRulemap.constFind(guid);
        if (rules == store->AssessmentguidRulemap.constEnd()) {
            const QString why = QStringLiteral("Ruleitem.fstrlist") + guid;
            qDebug().noquote() << why;
            return why;
        }
        for (const QVariantMap &row : rules.value()) {
            tzvRUDRuleItem rule;
            rule.currentmap = row;
            rule.maptoobj();
            rule.SETargv(QString());
            statements.insert(statements.size() + 1, rule.addsqlgroup());
        }

        const auto material = store->Materialkeymap.constFind(guid);
        if (material == store->Materialkeymap.constEnd()) {
            const QString why = QStringLiteral("Material.fstrlist") + guid;
            qDebug().noquote() << why;
            return why;
        }
        tzvRUDMaterial answerfile;
        answerfile.currentmap = material.value();
        answerfile.maptoobj();
        // No content: the answer file arrives later.
        statements.insert(statements.size() + 1,
                          QStringLiteral("insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,"
                                         "Zizezizidi_RUDMaterial_size,FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) "
                                         "values (")
                              + zvSqlQuote(answerfile.GETguid()) + QStringLiteral(",0,")
                              + zvSqlQuote(answerfile.GETFK_Zizezizidi_AssessmentItem_RUDMaterial_Guid().toUpper())
                              + QLatin1Char(')'));

        item.databasename = path;
        if (!item.Sqltran(statements)) {
            qDebug().noquote() << text("数据库操作失败");
            return text("ERR数据库操作失败");
        }
        return QStringLiteral("+OK");
    });
}

bool tzvsyndata::MadeEmptyStudb(QString name, QString &msg)
{
    return zvGuarded(kClass, "MadeEmptyStudb", false, [&]() -> bool {
        const QString folder = answerFolder();
        const QString stem = name.toUpper();
        const QString path = folder + stem + QStringLiteral(".db");
        if (!zvIsGuidName(stem)) {
            msg = path + text("生成失败");
            return false;
        }
        std::lock_guard<std::mutex> lock(zvPaperLockOf(stem));
        if (QFileInfo::exists(path))
            return false;
        const QByteArray base = ZvProxyDb::templateBytes();
        if (base.isEmpty()) {
            msg = text("未找到db");
            return false;
        }
        const std::unique_ptr<QTemporaryFile> file = temporaryCopy(folder, stem, base);
        if (!file) {
            msg = path + text("生成失败");
            return false;
        }
        msg = Madehighschoolpaper(file->fileName());
        if (msg != QLatin1String("+OK")) {
            msg = path + text("组卷失败");
            return false; // the half-filled copy goes with file
        }
        // Not over a file that appeared meanwhile.
        ZvSqlCipher::dropJournal(path);
        if (!QFile::rename(file->fileName(), path)) {
            msg = path + text("生成失败");
            return false;
        }
        file->setAutoRemove(false);
        return true;
    });
}

// ---- A/B papers of a batch -------------------------------------------------

QString tzvsyndata::Madestupaper()
{
    return zvGuarded(kClass, "Madestupaper", text("异常了"), [&]() -> QString {
        const QString batchguid = exambatch().guid.toUpper();
        tzvExamBatch batch;
        batch.Getobj(QStringLiteral("select * from Examination_ExamBatch where Examination_ExamBatch_guid=")
                     + zvSqlQuote(batchguid));
        batch.maptoobj();
        if (batch.GETguid().isEmpty())
            return text("Madestupaper-batch读取数据出错");
        // The batch's own paper, not whichever paper proxy.db lists first.
        tzvAssessment paper;
        paper.Getobj(QStringLiteral("select * from Zizezizidi_Assessment where upper(Zizezizidi_Assessment_guid)=")
                     + zvSqlQuote(batch.GETassessmentguid()) + QStringLiteral(" limit 1"));
        paper.maptoobj();
        if (paper.GETguid().isEmpty())
            return text("Madestupaper-Assessment读取数据出错");
        tzvExamCode examcode;
        examcode.Getobj(QStringLiteral("select * from Examination_ExamCode limit 1"));
        examcode.maptoobj();
        if (examcode.GETguid().isEmpty())
            return text("Madestupaper-examcode读取数据出错");
        const QString paperguid = zvSqlQuote(paper.GETguid());

        tzvAssessmentItem choices;
        choices.Getobjectlist(QStringLiteral("select * from Zizezizidi_AssessmentItem where "
                                             "Zizezizidi_AssessmentItem_interactionType<4 and "
                                             "FK_Zizezizidi_Assessment_AssessmentItem_Guid=")
                              + paperguid + QStringLiteral(" order by Zizezizidi_AssessmentItem_interactionType"));
        tzvRUDMaterial materials;
        materials.Getobjectlist(
            QStringLiteral("select Zizezizidi_RUDMaterial_guid,FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid from "
                           "Zizezizidi_RUDMaterial where FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid in (select "
                           "Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem where "
                           "Zizezizidi_AssessmentItem_interactionType>3 and "
                           "FK_Zizezizidi_Assessment_AssessmentItem_Guid=")
            + paperguid + QLatin1Char(')'));
        if (materials.resultlist.isEmpty())
            return text("Madestupaper-MaterialList读取数据出错");
        materials.Initkeymap(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid"));

        tzvAssessmentItem variants[2];
        const char *const missing[2] = {"Madestupaper-apaper读取数据出错", "Madestupaper-bpaper读取数据出错"};
        for (int v = 0; v < 2; ++v) {
            variants[v].Getobjectlist(QStringLiteral("select * from Zizezizidi_AssessmentItem where "
                                                     "Zizezizidi_AssessmentItem_countOfUsed=%1 and "
                                                     "FK_Zizezizidi_Assessment_AssessmentItem_Guid=")
                                          .arg(v + 1)
                                      + paperguid);
            if (variants[v].resultlist.isEmpty())
                return text(missing[v]);
        }
        tzvRUDRuleItem rules;
        rules.Getobjectlist(QStringLiteral("select * from Zizezizidi_RUDRuleItem "));
        rules.Getguidvaluemap(QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid"));
        tzvOption options;
        options.Getobjectlist(QStringLiteral("select * from Zizezizidi_Option where FK_Zizezizidi_AssessmentItem_Option_Guid "
                                             "in (select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem "
                                             "where Zizezizidi_AssessmentItem_countOfUsed<4 and "
                                             "FK_Zizezizidi_Assessment_AssessmentItem_Guid=")
                              + paperguid + QStringLiteral(") order by Zizezizidi_Option_iD"));
        options.Getguidvaluemap(QStringLiteral("FK_Zizezizidi_AssessmentItem_Option_Guid"));

        const QString folder = answerFolder();
        QDir().mkpath(folder);
        QByteArray templateBytes;
        if (!ZvCommon::getByteFromFile(appdir + QStringLiteral("zvproxydata/db.db"), templateBytes))
            return text("Madestupaper-生成试卷出错");

        // Both variants, under temporary names that go with the run.
        std::unique_ptr<QTemporaryFile> files[2];
        QByteArray built[2];
        for (int v = 0; v < 2; ++v) {
            files[v] = temporaryCopy(folder, v == 0 ? QStringLiteral("~A") : QStringLiteral("~B"), templateBytes);
            if (!files[v])
                return text("Madestupaper-生成试卷出错");
            const QString target = files[v]->fileName();
            paper.databasename = target;
            examcode.databasename = target;
            batch.databasename = target;
            QString sql;
            paper.addsql(sql); // these three may fail; the run goes on
            sql.clear();
            examcode.addsql(sql);
            sql.clear();
            batch.addsql(sql);

            for (const QVariantMap &row : qAsConst(variants[v].resultlist)) {
                tzvAssessmentItem question;
                question.databasename = target;
                insertRow(question, row, [&] { question.SETcontent(QString()); }); // may fail; the run goes on
                const QString guid = question.GETguid();
                const auto found = materials.keymap.constFind(guid);
                if (found == materials.keymap.constEnd())
                    return text("Madestupaper-素材找不到");
                tzvRUDMaterial material;
                material.databasename = target;
                if (!insertRow(material, found.value(), [&] { material.SETsize(0); }))
                    return text("Madestupaper-Materia添加数据失败");
                for (const QVariantMap &ruleRow : GetItemMapFromMap(rules.groupmap, guid)) {
                    tzvRUDRuleItem rule;
                    rule.databasename = target;
                    const bool added = insertRow(rule, ruleRow, [&] {
                        rule.SETargs(QString());
                        rule.SETargv(QString());
                        rule.SETaamItemDescription(QString());
                        rule.SETextend(QString());
                    });
                    if (!added)
                        return text("Madestupaper-ruleitem写入规则文件出错");
                }
            }
            for (const QVariantMap &row : qAsConst(choices.resultlist)) {
                tzvAssessmentItem question;
                question.databasename = target;
                const bool added = insertRow(question, row, [&] {
                    question.SETanswer(QString());
                    question.SETcontent(QString());
                });
                if (!added)
                    return text("生成记录出错");
                for (const QVariantMap &optionRow : GetItemMapFromMap(options.groupmap, question.GETguid())) {
                    tzvOption option;
                    option.databasename = target;
                    const bool inserted = insertRow(option, optionRow, [&] {
                        option.SETiD(int(QRandomGenerator::global()->bounded(100)));
                        option.SETcontent(QString());
                    });
                    if (!inserted)
                        return text("生成选项出错");
                }
            }
            if (!ZvCommon::getByteFromFile(target, built[v]))
                return text("Madestupaper-生成试卷出错");
        }

        tzvStudent students;
        students.Getobjectlist(QStringLiteral("select Examination_Student_guid,Examination_Student_code from "
                                              "Examination_Student where Examination_Student_examBatchGuid=")
                               + zvSqlQuote(batchguid));
        for (const QVariantMap &row : qAsConst(students.resultlist)) {
            const QString stored = row.value(QStringLiteral("guid")).toString();
            const QString code = row.value(QStringLiteral("code")).toString();
            const QString guid = stored.toUpper();
            if (!zvIsGuidName(guid))
                return text("生成试卷出错");
            const QChar last = code.isEmpty() ? QChar() : code.at(code.size() - 1);
            const int digit = last >= QLatin1Char('0') && last <= QLatin1Char('9') ? last.unicode() - '0' : 0;
            const QByteArray &variant = built[digit <= 1 ? 0 : 1];
            const QString path = folder + guid + QStringLiteral(".db");

            std::unique_ptr<QTemporaryFile> copy = temporaryCopy(folder, guid, variant);
            if (!copy)
                return text("生成试卷出错");
            // The candidate's mark, as the login gives it: the login keeps a
            // marked paper and refuses an unmarked one.
            tzvStudent mark;
            mark.databasename = copy->fileName();
            QMap<int, QString> statements;
            statements.insert(1, QStringLiteral("delete from Examination_Student"));
            statements.insert(2, QStringLiteral("insert into Examination_Student(Examination_Student_guid) values (")
                                     + zvSqlQuote(code) + QLatin1Char(')'));
            if (!mark.Sqltran(statements))
                return text("生成试卷出错");

            std::lock_guard<std::mutex> lock(zvPaperLockOf(guid));
            if (candidateStarted(stored, code, path))
                continue; // a started candidate keeps the paper being answered
            if (!putInPlace(*copy, path))
                return text("生成试卷出错");
        }
        return QStringLiteral("+OK"); // the variants go with files
    });
}
