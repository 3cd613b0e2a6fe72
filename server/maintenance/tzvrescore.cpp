// Re-scoring of stored answer sheets on the central databases: the scoring
// environment (exam site files, question bank, assessment component), the
// choice and operation scores of one sheet, and the runs of the 测评试卷 menu
// and the button 测评学生. Values reach the statements only as bound
// parameters; a candidate's state changes only after its answer store took
// the scores. A central read that fails stops the run with its reason (a bank
// that did not answer scores nobody); a run ends at the first candidate that
// fails, naming it, and the next run takes the candidates still waiting.
#include "tzvcustomservicedialog.h"

#include "tasses.h"
#include "tsoftversion.h"
#include "tzvcustomservicedialogform.h"
#include "tzvopencommonobject.h"
#include "tzvrudruleitem.h"
#include "tzvsyndata.h"
#include "zvcentralquery.h"
#include "zvcentralstatements.h"
#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvdrives.h"
#include "zvguid.h"
#include "zvhttpcall.h"
#include "zvquestionstore.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTextEdit>

namespace {

const QString kRulePrefix = QStringLiteral("Zizezizidi_RUDRuleItem_");

QString text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// The value of a column named name, else of the one named "<table>_" + name.
QString field(const QVariantMap &row, const QString &name)
{
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return text(it.value());
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (!it.key().startsWith("FK_", Qt::CaseInsensitive) && it.key().endsWith("_" + name, Qt::CaseInsensitive))
            return text(it.value());
    return QString();
}

QString download(const QString &url, QString *body)
{
    QString reply = QString::fromUtf8(zvHttpCall(url, QString(), false, 20000));
    if (!ZvCommon::CheckOkReply(reply))
        return QString();
    *body = reply;
    return QStringLiteral("+OK");
}

// Multiple choice as a set: every selection given, none repeated or empty,
// and the same options as the key.
bool sameSelection(const QString &answer, const QString &key)
{
    QStringList given = answer.split('|');
    QStringList options = key.trimmed().toLower().split(',');
    QSet<QString> givenSet, optionSet;
    for (const QString &part : given) {
        const QString s = part.trimmed().toLower();
        if (s.isEmpty())
            return false;
        givenSet.insert(s);
    }
    for (const QString &part : options)
        optionSet.insert(part.trimmed());
    return given.size() == options.size() && givenSet.size() == given.size() && givenSet == optionSet;
}

QString totalText(const QString &list, float *total)
{
    float sum = 0;
    for (const QString &part : list.split(',')) {
        bool ok = false;
        const float value = part.toFloat(&ok);
        if (ok)
            sum += value;
    }
    *total = sum;
    return QString::number(double(sum), 'f', 1);
}

} // namespace

QString TZVCustomServiceDialog::parsescoreattr(QDomNode node, QString type)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QDomElement e = child.toElement();
        if (e.attribute(QStringLiteral("attrtype")) != type)
            continue;
        const QString score = e.attribute(QStringLiteral("score"));
        return score.isEmpty() ? QStringLiteral("0") : score;
    }
    return QStringLiteral("0");
}

QString TZVCustomServiceDialog::getiocstring(QString name)
{
    for (QDomNode c = iocnode.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.toElement().attribute(QStringLiteral("name")).toLower() != name.toLower())
            continue;
        const QDomNode n = c.firstChild();
        for (QDomNode v = n.firstChild(); !v.isNull(); v = v.nextSibling())
            if (v.toElement().attribute(QStringLiteral("type")) == QLatin1String("System.String"))
                return n.toElement().text();
    }
    return QString();
}

QString TZVCustomServiceDialog::scorechoiceanswers()
{
    const QStringList questions = sheetitems.split(',');
    const QStringList answers = sheetanswers.split(',');
    QString result;
    for (int i = 0; i < questions.size() && i < answers.size(); ++i) {
        const auto found = questioncache.constFind(questions.at(i).trimmed().toUpper());
        if (found == questioncache.constEnd()) {
            result += QStringLiteral("0,");
            continue;
        }
        const int type = found->type;
        bool right = false;
        if (type == 1 || type == 3)
            right = !answers.at(i).trimmed().isEmpty()
                    && answers.at(i).trimmed().toLower() == found->answer.trimmed().toLower();
        else if (type == 2)
            right = sameSelection(answers.at(i), found->answer);
        else
            continue;
        result += (right ? parsescoreattr(tacticsnode, QString::number(type)) : QStringLiteral("0")) + ",";
    }
    return result;
}

QString TZVCustomServiceDialog::loadruleitems()
{
    ZvCentralQuery bank(ui->tikulineEdit->text().trimmed());
    bank.methodname = QStringLiteral("loadruleitems");
    const QString sql = ZvCentralStatements::rescoreMaterials(bank.dialect());
    QMap<int, QVariantMap> materials;
    if (!centralrows(bank, sql, {}, materials))
        return ZvCentralStatements::failure(bank, sql);
    if (materials.isEmpty()) {
        say(QStringLiteral("RUDMateria读取缓存试题失败"));
        return QStringLiteral("RUDMateria读取缓存试题失败");
    }
    // Merged into a copy of the room's store and published whole.
    auto store = QSharedPointer<ZvQuestionStore>::create(*ZvQuestionStore::current());
    bool changed = false;
    for (const QList<QVariantMap> &rules : qAsConst(rulecache))
        for (const QVariantMap &rule : rules) {
            store->Ruleitemmap.insert(rule.value("guid").toString(), rule);
            changed = true;
        }
    for (const QVariantMap &material : materials) {
        const QString question = text(material.value("FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid"));
        const QList<QVariantMap> rules = rulecache.value(question.toUpper());
        if (rules.isEmpty())
            continue;
        tzvRUDRuleItem record;
        for (const QVariantMap &rule : rules)
            record.resultlist.insert(record.resultlist.size() + 1, rule);
        store->Rulexmlmap.insert(question, record.maptoxml());
        changed = true;
    }
    if (changed)
        ZvQuestionStore::publish(store);
    return QStringLiteral("+OK");
}

bool TZVCustomServiceDialog::loadbank()
{
    ZvCentralQuery bank(ui->tikulineEdit->text().trimmed());
    bank.methodname = QStringLiteral("initassessenv");
    rulecache.clear();
    questioncache.clear();
    QMap<int, QVariantMap> rules, questions;
    if (!centralrows(bank, ZvCentralStatements::rescoreRules(bank.dialect()), {}, rules)
        || !centralrows(bank, ZvCentralStatements::rescoreQuestions(bank.dialect()), {}, questions)) {
        rulecache.clear();
        return false;
    }
    for (const QVariantMap &row : qAsConst(rules)) {
        QVariantMap rule;
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            QString key = it.key();
            if (key.startsWith(kRulePrefix, Qt::CaseInsensitive))
                key = key.mid(kRulePrefix.size());
            rule.insert(key, text(it.value()));
        }
        rulecache[text(rule.value("FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid")).toUpper()] << rule;
    }
    for (const QVariantMap &row : qAsConst(questions))
        questioncache.insert(field(row, "guid").toUpper(), {field(row, "interactionType").toInt(), field(row, "answer")});
    return true;
}

bool TZVCustomServiceDialog::makecomponent()
{
    if (assessobject)
        return true;
    auto *component = new ZvAxObject(
        ZvCommon::CreateComObjectFromDll(appdir + "Projectzvass.dll", QString::fromLatin1(ZvClassIds::Projectzvass)));
    assessobject = component;
    if (!opencommonobject)
        opencommonobject = new TZVOpenCommonObject(this);
    opencommonobject->component = component;
    return true;
}

void TZVCustomServiceDialog::releasecomponent()
{
    if (opencommonobject)
        opencommonobject->component = nullptr;
    delete assessobject;
    assessobject = nullptr;
}

bool TZVCustomServiceDialog::initassessenv()
{
    const QString base = ui->kaowu_lineEdit->text().trimmed();
    QString environment, ioc, tactics, state;
    if (download(base + "AgentList/GetxmlFile?filename=environment", &environment).isEmpty()) {
        say(QStringLiteral("下载environment.xml出错"));
        return false;
    }
    if (download(base + "AgentList/GetIocXMl?filename=IoC", &ioc).isEmpty()) {
        say(QStringLiteral("IoC.xml出错"));
        return false;
    }
    iocdoc = QDomDocument();
    iocdoc.setContent(ioc);
    iocnode = iocdoc.documentElement().firstChild();
    if (download(base + "AgentList/GetxmlFile?filename=papertactics", &tactics).isEmpty()) {
        say(QStringLiteral("papertactics.xml出错"));
        return false;
    }
    if (download(base + "AgentList/GetxmlFile?filename=examstate", &state).isEmpty()) {
        say(QStringLiteral("examstate.xml出错"));
        return false;
    }
    tacticsdoc = QDomDocument();
    tacticsdoc.setContent(tactics);
    tacticsnode = tacticsdoc.documentElement();
    if (tacticsnode.childNodes().count() > 0)
        tacticsnode.removeChild(tacticsnode.lastChild());
    if (!envready) {
        softversion = new TSoftversion(this);
        softversion->loadxmltolist(environment);
        if (softversion->softlist.isEmpty()) {
            say(QStringLiteral("环境检测文件未获取成功"));
            return false;
        }
        envready = true;
    }
    // A component released by 测评学生 is made anew.
    makecomponent();
    if (!loadbank())
        return false;
    loadruleitems();
    if (questioncache.isEmpty()) {
        say(QStringLiteral("题目为0"));
        return false;
    }
    return true;
}

QString TZVCustomServiceDialog::assessfile(QString assessxml, int type, QString path)
{
    if (!softversion || !opencommonobject)
        return QStringLiteral("ERR");
    tzvsyndata names;
    const int index = softversion->indexofname(names.GetTypename(type));
    if (index < 0) {
        say(QStringLiteral("打开文件失败"));
        return QStringLiteral("ERR");
    }
    const TSoftversion *soft = softversion->softlist.at(index);
    opencommonobject->appid = soft->appid;
    opencommonobject->name = soft->name;
    opencommonobject->windowclass = soft->windowclass;
    opencommonobject->comstr = soft->comstr;
    opencommonobject->regcommand = soft->regcommand;
    opencommonobject->usercode = stuguid;
    opencommonobject->result.clear();
    opencommonobject->itemguid = QFileInfo(path).fileName().toUpper();
    opencommonobject->assessxml = assessxml;
    opencommonobject->docpath = path;
    if (!opencommonobject->StudentOpenFile()) {
        say(opencommonobject->message);
        say(QStringLiteral("打开文件失败"));
        return QStringLiteral("ERR");
    }
    if (!opencommonobject->CloseAndAssesfile()) {
        say(opencommonobject->message);
        say(QStringLiteral("测评文件失败"));
        return QStringLiteral("ERR");
    }
    opencommonobject->Controlfreemodel();
    return opencommonobject->result;
}

// The share of the question's rule weight whose assessed value matches the
// rule's argv, times the score of the question's type.
QString TZVCustomServiceDialog::operationscore(int type, const QString &questionguid, const QString &path,
                                               QString *report)
{
    report->clear();
    const QList<QVariantMap> rules = rulecache.value(questionguid.toUpper());
    if (rules.isEmpty())
        return QStringLiteral("0");
    tzvRUDRuleItem record;
    record.doc.clear();
    record.rootnode = record.doc.createElement(QStringLiteral("items"));
    record.doc.appendChild(record.rootnode);
    float weights = 0;
    QMap<QString, QVariantMap> byguid;
    for (const QVariantMap &rule : rules) {
        record.currentmap = rule;
        record.Ruleitemxml();
        weights += rule.value("weight").toFloat();
        byguid.insert(rule.value("guid").toString().toUpper(), rule);
    }
    const QString reply = assessfile(record.doc.toString(), type, path);
    *report = reply;
    QDomDocument result;
    if (weights <= 0 || reply == QLatin1String("ERR") || !result.setContent(reply))
        return QStringLiteral("0");
    float matched = 0;
    for (QDomNode node = result.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        const auto rule = byguid.constFind(node.toElement().attribute(QStringLiteral("guid")).toUpper());
        if (rule == byguid.constEnd())
            continue;
        Tasses point;
        const QString value = point.pseudoevaluationConvert(node);
        if (value.trimmed().toLower() == rule->value("argv").toString().trimmed().toLower())
            matched += rule->value("weight").toFloat();
    }
    const float full = parsescoreattr(tacticsnode, QString::number(type)).toFloat();
    return QString::number(double(matched / weights * full));
}

bool TZVCustomServiceDialog::rescorestudent(const QString &guid, const QString &storeconnection)
{
    rescorefault.clear();
    ZvCentralQuery store(storeconnection);
    store.methodname = QStringLiteral("assessstudent");
    // The reason of a failed read or write, kept for the caller's log.
    auto fault = [this](const ZvCentralQuery &query, const QString &sql) {
        rescorefault = ZvCentralStatements::failure(query, sql);
        return false;
    };
    if (!store.open())
        return fault(store, QString());
    const ZvSqlDialect d = store.dialect();
    const QString sheetSql = ZvCentralStatements::rescoreSheet(d);
    const QMap<int, QVariantMap> sheets = store.rows(sheetSql, {guid});
    if (store.failed())
        return fault(store, sheetSql);
    const QVariantMap sheet = sheets.value(1);
    const QString sheetguid = field(sheet, "Zizezizidi_ASIResponse_guid");
    sheetitems = field(sheet, "assessmentItemGuid");
    sheetanswers = field(sheet, "answerGuids");
    stuguid = guid;
    const QStringList items = sheetitems.split(',');
    if (items.size() != sheetanswers.split(',').size()) {
        say(guid + QStringLiteral("试题与答案数量不致请检查"));
        return true;
    }
    QString list = scorechoiceanswers();
    QMap<QString, QVariantMap> answers;
    if (!sheetguid.isEmpty()) {
        const QString answerSql = ZvCentralStatements::rescoreAnswers(d);
        for (const QVariantMap &row : store.rows(answerSql, {sheetguid}))
            answers.insert(field(row, "assessmentItemGuid").toUpper(), row);
        if (store.failed())
            return fault(store, answerSql);
    }
    const QString folder = ZvDrives::map(QStringLiteral("c:/myexam/")) + guid + "/";
    QList<QVariantList> updates;
    for (const QString &item : items) {
        const auto answer = answers.constFind(item.trimmed().toUpper());
        if (answer == answers.constEnd())
            continue;
        const QString answerguid = field(*answer, "Zizezizidi_ASIResponseItem_guid").toUpper();
        const QString fileSql = ZvCentralStatements::rescoreFile(d);
        const QVariantMap file = store.row(fileSql, {answerguid});
        if (store.failed())
            return fault(store, fileSql);
        if (file.isEmpty()) {
            list += QStringLiteral("0,");
            continue;
        }
        QDir().mkpath(folder);
        const QString path = folder + answerguid;
        QFile::remove(path);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray::fromBase64(field(file, "content").toLatin1()));
        out.close();
        QString report;
        const QString score = operationscore(questioncache.value(item.trimmed().toUpper()).type, item,
                                             "c:/myexam/" + guid + "/" + answerguid, &report);
        list += score + ",";
        updates << QVariantList{QString::fromLatin1(report.toUtf8().toBase64()), score, answerguid};
        say(list);
    }
    say(list);
    if (list.endsWith(','))
        list.chop(1);
    float total = 0;
    const QString t = totalText(list, &total);
    say(t);
    if (!store.transaction())
        return fault(store, QStringLiteral("begin transaction"));
    for (const QVariantList &update : updates)
        if (store.exec(ZvCentralStatements::rescoreAnswerUpdate(d), update) < 0) {
            store.rollback();
            return fault(store, ZvCentralStatements::rescoreAnswerUpdate(d));
        }
    if (store.exec(ZvCentralStatements::rescoreSheetUpdate(d), {list, sheetguid}) < 0) {
        store.rollback();
        return fault(store, ZvCentralStatements::rescoreSheetUpdate(d));
    }
    if (!store.commit())
        return fault(store, QStringLiteral("commit"));
    ZvCentralQuery exam(ui->dclineEdit->text().trimmed());
    exam.methodname = QStringLiteral("assessstudent");
    say("update Examination_Student set Examination_Student_RuRA_WEB_Security_User_dbstate=4,Examination_Student_score="
        + t + " where Examination_Student_guid='" + guid + "'");
    const QString candidateSql = ZvCentralStatements::rescoreCandidateUpdate(exam.dialect());
    if (exam.exec(candidateSql, {t, guid}) < 0)
        return fault(exam, candidateSql);
    return true;
}

bool TZVCustomServiceDialog::assessstudent(QString item)
{
    auto refuse = [this](const QString &reason) {
        rescorefault = reason;
        say(reason);
        return false;
    };
    const QStringList parts = item.split(',');
    if (parts.size() != 2)
        return refuse(QStringLiteral("学生数据长度不正确"));
    const QString connection = getiocstring(parts.at(1));
    if (connection.isEmpty())
        return refuse(QStringLiteral("数据库连接没有找到"));
    // The guid names a work folder.
    if (!zvIsGuidName(parts.at(0)))
        return refuse(QStringLiteral("学生数据长度不正确"));
    return rescorestudent(parts.at(0), connection);
}

void TZVCustomServiceDialog::assessstudentlist(QString schoolquery)
{
    ZvCentralQuery base(ui->sqllineEdit->text().trimmed());
    base.methodname = QStringLiteral("assessstudentlist");
    QMap<int, QVariantMap> found;
    if (!centralrows(base, schoolquery, {inputcode}, found))
        return;
    QStringList schools;
    for (const QVariantMap &row : qAsConst(found))
        schools << text(row.value("Examination_School_guid"));
    if (schools.isEmpty()) {
        say(QStringLiteral("查询为空"));
        return;
    }
    ui->textEdit->clear();
    if (!initassessenv()) {
        say(QStringLiteral("初始化测评环境失败"));
        return;
    }
    ZvCentralQuery exam(ui->dclineEdit->text().trimmed());
    exam.methodname = QStringLiteral("assessstudentlist");
    ui->textEdit->clear();
    say(QStringLiteral("学校数量为:") + QString::number(schools.size()));
    for (int i = 0; i < schools.size(); ++i) {
        say(QStringLiteral("当前测评第%1个学校").arg(i + 1));
        QMap<int, QVariantMap> rows;
        if (!centralrows(exam, ZvCentralStatements::rescoreWaitingOfSchool(exam.dialect()), {schools.at(i)}, rows)) {
            say(QStringLiteral("测评失败"));
            return;
        }
        if (rows.isEmpty()) {
            say(schools.at(i) + QStringLiteral("学生已经测评完毕"));
            continue;
        }
        int j = 0;
        for (const QVariantMap &row : rows) {
            say(QStringLiteral("学生总数:%1,正在测评第%2个学生").arg(rows.size()).arg(++j));
            const QString guid = text(row.value("Examination_Student_guid"));
            const QString item = guid + "," + text(row.value("Examination_Student_asiresponseURL"));
            // The run ends here; the candidates still waiting are the next
            // run's, this one first.
            if (!assessstudent(item)) {
                say(QStringLiteral("学生") + guid + QStringLiteral("测评出错:") + rescorefault);
                say(QStringLiteral("测评失败"));
                return;
            }
            say(QStringLiteral("测评成功"));
        }
    }
    say(QStringLiteral("恭喜你测评结束"));
}

void TZVCustomServiceDialog::runschools(const QString &sql)
{
    runaction([this, sql] {
        inputcode = ui->xuehaolineEdit->text().trimmed();
        assessstudentlist(sql);
    });
}

void TZVCustomServiceDialog::CommitFromSchoolFun()
{
    runschools(ZvCentralStatements::rescoreSchoolOfCode(ZvCentralQuery(ui->sqllineEdit->text().trimmed()).dialect()));
}

void TZVCustomServiceDialog::CommitFromCountyFun()
{
    runschools(ZvCentralStatements::rescoreSchoolsOfCounty(ZvSqlDialect()));
}

void TZVCustomServiceDialog::CommitFromCityFun()
{
    runschools(ZvCentralStatements::rescoreSchoolsOfCity(ZvSqlDialect()));
}

void TZVCustomServiceDialog::CommitFromStuFun()
{
    runaction([this] {
        ui->textEdit->clear();
        inputcode = ui->xuehaolineEdit->text().trimmed();
        ZvCentralQuery exam(ui->dclineEdit->text().trimmed());
        exam.methodname = QStringLiteral("CommitFromStuFun");
        QMap<int, QVariantMap> waiting;
        if (!centralrows(exam, ZvCentralStatements::rescoreWaitingByCode(exam.dialect()), {inputcode}, waiting))
            return;
        QStringList items;
        for (const QVariantMap &row : qAsConst(waiting))
            items << text(row.value("Examination_Student_guid")) + ","
                         + text(row.value("Examination_Student_asiresponseURL"));
        if (items.isEmpty()) {
            say(QStringLiteral("学生已经测评"));
            return;
        }
        if (!initassessenv()) {
            say(QStringLiteral("初始化测评环境失败"));
            return;
        }
        if (!assessstudent(items.join("||"))) {
            say(QStringLiteral("学生") + inputcode + QStringLiteral("测评出错:") + rescorefault);
            say(QStringLiteral("测评失败"));
        }
    });
}

void TZVCustomServiceDialog::on_pushButton_14_clicked()
{
    runaction([this] {
        QString environment, tactics;
        QByteArray bytes;
        ZvCommon::getByteFromFile(ZvDrives::map(QStringLiteral("c:/environment.xml")), bytes);
        // A bank that did not answer would score every choice answer 0.
        if (!loadbank())
            return;
        loadruleitems();
        // The list read by an earlier press goes with its replacement.
        delete softversion;
        softversion = new TSoftversion(this);
        const int zero = bytes.indexOf('\0');
        softversion->loadxmltolist(QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero)));
        if (softversion->softlist.isEmpty()) {
            say(QStringLiteral("环境检测文件未获取成功"));
            return;
        }
        ZvCommon::getStrFromFile(ZvDrives::map(QStringLiteral("c:/papertactics.xml")), tactics);
        tacticsdoc = QDomDocument();
        tacticsdoc.setContent(tactics);
        tacticsnode = tacticsdoc.documentElement();
        // This press's own component, released at its end.
        releasecomponent();
        makecomponent();
        ui->textEdit->clear();
        const QString connection = ui->dclineEdit->text().trimmed();
        for (const QString &guid : ui->xuehaolineEdit->text().trimmed().split(',')) {
            if (!zvIsGuidName(guid)) {
                say(guid + QStringLiteral("有问题,请检查"));
                continue;
            }
            if (!rescorestudent(guid, connection)) {
                say(rescorefault);
                say(guid + QStringLiteral("有问题,请检查"));
            }
        }
        releasecomponent();
    });
}
