// The base database proxybase.db of one administrator, built from the
// central databases: software configuration, batches with the re-exam batch,
// exam-control row, exam code, active papers with questions (pictures
// inlined), options, materials and rules, question counts and scores.
// Central values are bound; values read back from proxybase.db are bound.
#include "tzvcustomservicedialog.h"

#include "tzvassessment.h"
#include "tzvassessmentitem.h"
#include "tzvcustomservicedialogform.h"
#include "tzvenvirconfig.h"
#include "tzvexambatch.h"
#include "tzvexamcode.h"
#include "tzvoption.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "tzvsqlitectrol.h"
#include "tzvsyndata.h"
#include "zvcentralquery.h"
#include "zvcentralstatements.h"
#include "zvcommon.h"
#include "zvproxydb.h"
#include "zvsyncsql.h"

#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextEdit>

namespace {

const char kBase[] = "proxybase.db";
const QString kRetakeBatch = QStringLiteral("57FA5ED8-30A1-490D-A2EE-340A542F6558");

// Central rows keyed by property name: the table prefix goes, FK_ columns stay.
QMap<int, QVariantMap> propertyRows(const QMap<int, QVariantMap> &rows, const QString &table)
{
    QMap<int, QVariantMap> out;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        QVariantMap row;
        for (auto c = it.value().cbegin(); c != it.value().cend(); ++c) {
            QString name = c.key();
            if (!name.startsWith(QLatin1String("FK_")) && name.startsWith(table + "_", Qt::CaseInsensitive))
                name = name.mid(table.size() + 1);
            row.insert(name, c.value());
        }
        out.insert(it.key(), row);
    }
    return out;
}

QVariantList guidsOf(const QMap<int, QVariantMap> &rows, const QString &column = QStringLiteral("guid"))
{
    QVariantList guids;
    for (const QVariantMap &row : rows)
        guids << row.value(column).toString();
    return guids;
}

} // namespace

bool TZVCustomServiceDialog::writecentralrows(tzvmodelparent &record, const QMap<int, QVariantMap> &rows,
                                              const QString &file, int batch)
{
    record.databasename = file;
    record.resultlist = propertyRows(rows, record.tablename);
    if (batch > 0 && rows.size() > batch)
        return record.Insertmaplist(batch);
    record.Maplisttosql();
    return record.sqlmap.isEmpty() || record.Sqltran(record.sqlmap);
}

void TZVCustomServiceDialog::inlinepictures(QMap<int, QVariantMap> &rows, const QString &column)
{
    for (QVariantMap &row : rows) {
        QString content = row.value(column).toString();
        contentaddpicstr(content);
        row.insert(column, content);
    }
}

void TZVCustomServiceDialog::compactfile(const QString &file)
{
    // A file without free pages is as small as VACUUM makes it.
    if (ZvSyncSql(file).count({QStringLiteral("PRAGMA freelist_count"), {}}, "compactfile") > 0) {
        TzvSqlitectrol vacuum;
        vacuum.databasename = file;
        vacuum.execsql(QStringLiteral("VACUUM"));
    }
}

bool TZVCustomServiceDialog::makebasedb(QString tag)
{
    Q_UNUSED(tag)
    try {
        return buildbasedb();
    } catch (...) {
        say(QStringLiteral("程序溢出"));
        return false;
    }
}

bool TZVCustomServiceDialog::buildbasedb()
{
    auto fail = [this](const QString &text) {
        say(text);
        return false;
    };
    say(QStringLiteral("开始生成"));
    const QString path = appdir + kBase;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(path + QStringLiteral("数据库被占用请检查。"));
        const QByteArray bytes = ZvProxyDb::templateBytes();
        if (bytes.isEmpty() || file.write(bytes) != bytes.size())
            return fail(path + QStringLiteral("数据库被占用请检查。"));
    }
    if (!ui->checkBox_stard->isChecked())
        return true;

    auto *syn = new tzvsyndata(this);
    syn->setserverurl(ui->kaowu_lineEdit->text().trimmed());
    say(syn->Getexamstate(kBase, adminguid));
    syn->deleteLater();

    // Every central read below that fails ends the run with its statement
    // in the log: a database that did not answer is not one without rows.
    ZvCentralQuery base(ui->sqllineEdit->text().trimmed());
    base.methodname = QStringLiteral("makebasedb");
    QMap<int, QVariantMap> configs;
    if (!centralrows(base, ZvCentralStatements::softwareConfig(base.dialect()), {adminguid}, configs))
        return false;
    tzvEnvirConfig config;
    if (!writecentralrows(config, configs))
        return fail(QStringLiteral("evconfig执行出错"));

    QMap<int, QVariantMap> batches;
    if (!centralrows(base, ZvCentralStatements::examBatches(base.dialect()), {adminguid}, batches))
        return false;
    if (batches.isEmpty())
        return fail(QStringLiteral("场次为空"));

    ZvSyncSql local(kBase);
    const QList<QVariantMap> tactics = local.rows({QStringLiteral("select * from Examination_examrtactics limit 1"), {}},
                                                  QStringLiteral("Examination_examrtactics"), "makebasedb");
    if (tactics.isEmpty() || tactics.first().value("examstate").toString().isEmpty())
        return fail(QStringLiteral("没找到examstate"));
    QDomDocument state;
    state.setContent(tactics.first().value("examstate").toString());
    const int batchactive = state.documentElement().firstChildElement("BatchActive").text().toInt();

    tzvExamBatch batch;
    batch.databasename = kBase;
    batch.resultlist = propertyRows(batches, batch.tablename);
    batch.Maplisttosql();
    QMap<int, QString> statements = batch.sqlmap;
    statements.insert(statements.size() + 1,
                      "insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_name,"
                      "Examination_ExamBatch_number,Examination_ExamBatch_stucount) values ('"
                          + kRetakeBatch + QStringLiteral("','重考',999,0)"));
    const int on = batchactive == 0 ? 1 : 0;
    statements.insert(statements.size() + 1,
                      QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_dbstate=%1,"
                                     "Examination_ExamBatch_activate=%1")
                          .arg(on));
    if (!batch.Sqltran(statements))
        return fail(QStringLiteral("ExamBatch执行出错"));

    ZvCentralQuery current(ui->dclineEdit->text().trimmed());
    current.methodname = QStringLiteral("makebasedb");
    QMap<int, QVariantMap> code;
    if (!centralrows(current, ZvCentralStatements::examCode(current.dialect()), {adminguid}, code))
        return false;
    const QVariantMap coderow = code.value(1);
    tzvExamCode examcode;
    say(propertyRows(code, examcode.tablename).value(1).value("guid").toString());
    if (coderow.size() < 2)
        return fail(QStringLiteral("试卷编码未找到"));
    if (!writecentralrows(examcode, code))
        return fail(QStringLiteral("ExamCode执行出错"));
    if (local.count({QStringLiteral("select count(1) from Examination_ExamCode"), {}}, "makebasedb") < 1)
        return fail(QStringLiteral("试卷编码未写入"));

    ZvCentralQuery bank(ui->tikulineEdit->text().trimmed());
    bank.methodname = QStringLiteral("makebasedb");
    const QString paperSql = ZvCentralStatements::activePapers(bank.dialect());
    QMap<int, QVariantMap> papers;
    if (!centralrows(bank, paperSql, {adminguid}, papers))
        return false;
    if (papers.isEmpty())
        return fail(QStringLiteral("试卷未查询到") + paperSql);
    tzvAssessment assessment;
    if (!writecentralrows(assessment, papers))
        return fail(QStringLiteral("Assessment执行出错"));
    const QVariantList paperlist = guidsOf(papers, QStringLiteral("Zizezizidi_Assessment_guid"));
    ZvCommon::CreateDirIfMissing(appdir + "pic");

    const QJsonObject info = QJsonDocument::fromJson(tactics.first().value("paperinfo").toString().toUtf8()).object();
    if (info.value("pt").toObject().value("papermechanism").toVariant().toInt() == 1) {
        if (info.value("paperInfolist").toArray().size() < 2 * batches.size())
            return fail(QStringLiteral("场次数量大余试卷套数无法组卷"));
        const QVariantList batchguids = guidsOf(batches, QStringLiteral("Examination_ExamBatch_guid"));
        const QString bindSql = ZvCentralStatements::batchPapers(current.dialect(), batchguids.size());
        QMap<int, QVariantMap> pairs;
        if (!centralrows(current, bindSql, batchguids, pairs))
            return false;
        if (pairs.size() != batches.size())
            return fail(QStringLiteral("有场次未绑定试卷") + bindSql);
        QList<ZvBoundSql> binds;
        QStringList texts;
        QVariantList excluded;
        for (const QVariantMap &pair : pairs) {
            // The copied rows hold their guids upper-cased.
            const QString paper = pair.value("Examination_Paper_assessmentGuid").toString().toUpper();
            binds << ZvBoundSql{QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_assessmentguid=? "
                                               "where upper(Examination_ExamBatch_guid)=?"),
                                {paper, pair.value("Examination_Paper_examBatchGuid").toString().toUpper()}};
            texts << binds.last().text() + ";";
            excluded << paper;
        }
        say(texts.join(QString()));
        if (!local.run(binds, "makebasedb"))
            return fail(QStringLiteral("刷新本地AB卷出错"));
        const QList<QVariantMap> spare = local.rows(
            {"select * from Zizezizidi_Assessment where upper(Zizezizidi_Assessment_guid) not in ("
                 + ZvCentralStatements::markers(excluded.size()) + ") limit 0,1",
             excluded},
            QStringLiteral("Zizezizidi_Assessment"), "makebasedb");
        if (spare.isEmpty()) {
            QMessageBox::about(this, QStringLiteral("提示"), QStringLiteral("重考场次试卷未分配:"));
            return fail(QStringLiteral("重考场次试卷未分配----------------"));
        }
        if (!local.run({{QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_assessmentguid=? "
                                        "where Examination_ExamBatch_name='重考'"),
                         {spare.first().value("guid").toString()}}},
                       "makebasedb"))
            return fail(QStringLiteral("刷新本地AB卷出错"));
    }

    QMap<int, QVariantMap> pictures;
    if (!centralrows(bank, ZvCentralStatements::paperPictures(bank.dialect(), paperlist.size()),
                     paperlist + paperlist, pictures))
        return false;
    static const QRegularExpression plainGuid(QStringLiteral("^[0-9A-Za-z-]{1,64}$"));
    for (const QVariantMap &picture : pictures) {
        const QString guid = picture.value("CMS_Image_guid").toString();
        if (!plainGuid.match(guid).hasMatch())
            continue;
        QFile file(appdir + "pic/" + guid + ".jpg");
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::fromBase64(picture.value("CMS_Image_content").toByteArray()));
    }

    const QString itemSql = ZvCentralStatements::rowsOf(bank.dialect(), QStringLiteral("Zizezizidi_AssessmentItem"),
                                                        QStringLiteral("FK_Zizezizidi_Assessment_AssessmentItem_Guid"),
                                                        paperlist.size());
    say(itemSql);
    QMap<int, QVariantMap> items;
    if (!centralrows(bank, itemSql, paperlist, items))
        return false;
    say(QString::number(items.size()));
    inlinepictures(items, QStringLiteral("Zizezizidi_AssessmentItem_content"));
    tzvAssessmentItem item;
    if (!writecentralrows(item, items))
        return fail(QStringLiteral("AssessmentItem执行出错"));
    const QVariantList itemlist = guidsOf(items, QStringLiteral("Zizezizidi_AssessmentItem_guid"));

    const QList<QVariantMap> counts =
        local.rows({QStringLiteral("select count(1) as shuliang,FK_Zizezizidi_Assessment_AssessmentItem_Guid as guid "
                                   "from Zizezizidi_AssessmentItem group by FK_Zizezizidi_Assessment_AssessmentItem_Guid"),
                    {}},
                   QString(), "makebasedb");
    QList<ZvBoundSql> updates;
    for (const QVariantMap &row : counts) {
        if (row.size() != 2)
            return fail(QStringLiteral("获取题目数量出错"));
        updates << ZvBoundSql{QStringLiteral("update Zizezizidi_Assessment set Zizezizidi_Assessment_description=? "
                                             "where upper(Zizezizidi_Assessment_guid)=?"),
                              {row.value("shuliang").toLongLong(), row.value("guid").toString().toUpper()}};
    }
    if (!updates.isEmpty() && !local.run(updates, "makebasedb"))
        return fail(QStringLiteral("更新题目数量出错"));

    QMap<int, QVariantMap> options;
    if (!centralrows(bank,
                     ZvCentralStatements::rowsOf(bank.dialect(), QStringLiteral("Zizezizidi_Option"),
                                                 QStringLiteral("FK_Zizezizidi_AssessmentItem_Option_Guid"),
                                                 itemlist.size()),
                     itemlist, options))
        return false;
    inlinepictures(options, QStringLiteral("Zizezizidi_Option_content"));
    tzvOption option;
    if (!writecentralrows(option, options))
        return fail(QStringLiteral("option执行出错"));

    QMap<int, QVariantMap> materials;
    if (!centralrows(bank,
                     ZvCentralStatements::rowsOf(bank.dialect(), QStringLiteral("Zizezizidi_RUDMaterial"),
                                                 QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid"),
                                                 itemlist.size()),
                     itemlist, materials))
        return false;
    tzvRUDMaterial material;
    if (!writecentralrows(material, materials, kBase, 10))
        return fail(QStringLiteral("Materia执行出错"));

    QMap<int, QVariantMap> rules;
    if (!centralrows(bank,
                     ZvCentralStatements::rowsOf(bank.dialect(), QStringLiteral("Zizezizidi_RUDRuleItem"),
                                                 QStringLiteral("FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid"),
                                                 itemlist.size()),
                     itemlist, rules))
        return false;
    tzvRUDRuleItem rule;
    if (!writecentralrows(rule, rules))
        return fail(QStringLiteral("RuleItem执行出错"));

    // Scores by question type, as numbers.
    updates.clear();
    for (const QJsonValue &group : info.value("papermodulegrouplist").toArray()) {
        const QJsonObject g = group.toObject();
        updates << ZvBoundSql{QStringLiteral("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_score=? "
                                             "where Zizezizidi_AssessmentItem_interactionType=?"),
                              {g.value("sigqscore").toVariant().toDouble(),
                               g.value("interactiontype").toVariant().toLongLong()}};
    }
    if (!updates.isEmpty() && !local.run(updates, "makebasedb"))
        return fail(QStringLiteral("更新试题分数出错"));

    // Sub-questions share their parent's score (real division).
    const QList<QVariantMap> parents = local.rows(
        {QStringLiteral("select A.FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid as guid,count(1) As shuliang,"
                        "B.Zizezizidi_AssessmentItem_score as score from Zizezizidi_AssessmentItem A inner join "
                        "Zizezizidi_AssessmentItem B on "
                        "upper(A.FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid)=upper(B.Zizezizidi_AssessmentItem_guid) where "
                        "A.FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid is not null group by "
                        "A.FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid,B.Zizezizidi_AssessmentItem_score"),
         {}},
        QString(), "makebasedb");
    updates.clear();
    for (const QVariantMap &row : parents) {
        const double count = row.value("shuliang").toDouble();
        updates << ZvBoundSql{QStringLiteral("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_score=? "
                                             "where FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid=?"),
                              {count > 0 ? row.value("score").toDouble() / count : 0.0, row.value("guid").toString()}};
    }
    if (!updates.isEmpty() && !local.run(updates, "makebasedb"))
        return fail(QStringLiteral("更新试题分数出错"));

    compactfile(kBase);
    say(QStringLiteral("标准库流程结束"));
    return true;
}

void TZVCustomServiceDialog::contentaddpicstr(QString &content)
{
    // Each reference is replaced once; the search goes on after the data put
    // in its place. A name that is not a plain file name reads no file.
    static const QString marker = QStringLiteral("appcode/AssessmentItemImage/");
    static const QString data = QStringLiteral("data:image/jpeg;base64,");
    static const QRegularExpression plain(QStringLiteral("^[^/\\\\]+$"));
    int from = 0;
    for (int at = content.indexOf(marker, from); at >= 0; at = content.indexOf(marker, from)) {
        const int start = at > 0 && content.at(at - 1) == QLatin1Char('/') ? at - 1 : at;
        const int begin = at + marker.size();
        int quote = content.indexOf(QLatin1Char('"'), begin);
        if (quote < 0)
            quote = content.size();
        QString name = content.mid(begin, quote - begin);
        say(name);
        if (!name.contains(QLatin1Char('.'))) {
            name += QStringLiteral(".jpg");
            say(name);
        }
        QByteArray bytes;
        if (plain.match(name).hasMatch() && name != QLatin1String(".."))
            ZvCommon::getByteFromFile(appdir + "pic/" + name, bytes);
        const QString inlined = data + QString::fromLatin1(bytes.toBase64());
        content.replace(start, quote - start, inlined);
        from = start + inlined.size();
    }
}

void TZVCustomServiceDialog::on_pushbtn_stardpaper_clicked()
{
    runaction([this] {
        ZvCentralQuery base(ui->sqllineEdit->text().trimmed());
        base.methodname = QStringLiteral("on_pushbtn_stardpaper_clicked");
        QMap<int, QVariantMap> admins;
        if (!centralrows(base, ZvCentralStatements::adminByCode(base.dialect()), {ui->xuehaolineEdit->text()},
                         admins))
            return;
        QStringList guids;
        for (const QVariantMap &row : admins)
            guids << row.value("RuRA_WEB_Security_User_guid").toString();
        adminguid = guids.join(',');
        if (guids.isEmpty()) {
            say(QStringLiteral("请确认输入的管理员帐号正确"));
            return;
        }
        if (!makebasedb(QString())) {
            say(QStringLiteral("生成失败"));
        } else {
            on_pushButton_3_clicked();
            // paper.db is replaced only by a whole copy; a failed write
            // leaves the earlier file as it was.
            QByteArray bytes;
            const bool copied = ZvCommon::getByteFromFile(appdir + kBase, bytes) && !bytes.isEmpty()
                                && ZvCommon::WriteWholeFile(appdir + "paper.db", bytes);
            if (copied) {
                say(QStringLiteral("生成成功"));
            } else {
                say(appdir + QStringLiteral("paper.db写入失败"));
                say(QStringLiteral("生成失败"));
            }
        }
        say(QStringLiteral("结束"));
    });
}
