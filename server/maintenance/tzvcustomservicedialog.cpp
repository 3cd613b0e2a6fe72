#include "tzvcustomservicedialog.h"

#include "tzvcustomservicedialogform.h"
#include "tzvmodelparent.h"
#include "zvadmissionexport.h"
#include "zvcentralquery.h"
#include "zvcentralstatements.h"
#include "zvcommon.h"
#include "zvdrives.h"
#include "zvproxymenu.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>

namespace {

QString paperpath()
{
    return appdir + "paper.txt";
}

} // namespace

TZVCustomServiceDialog::TZVCustomServiceDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_TZVCustomServiceDialog)
{
    ui->setupUi(this);
}

TZVCustomServiceDialog::~TZVCustomServiceDialog()
{
    delete ui;
}

void TZVCustomServiceDialog::initmenu()
{
    menubar = new QMenuBar(this);
    madepapermenu = menubar->addMenu(QStringLiteral("生成试卷"));
    provinceaction = madepapermenu->addAction(QStringLiteral("按省份生成"));
    cityaction = madepapermenu->addAction(QStringLiteral("按地市生成"));
    countyaction = madepapermenu->addAction(QStringLiteral("按区县生成"));
    schoolaction = madepapermenu->addAction(QStringLiteral("按学校生成"));
    commitmenu = menubar->addMenu(QStringLiteral("测评试卷"));
    commitcityaction = commitmenu->addAction(QStringLiteral("按地市测评"));
    commitcountyaction = commitmenu->addAction(QStringLiteral("按区县测评"));
    commitschoolaction = commitmenu->addAction(QStringLiteral("按学校测评"));
    commitstuaction = commitmenu->addAction(QStringLiteral("按学生测评"));
    stumenu = menubar->addMenu(QStringLiteral("学生管理"));
    loadstuaction = stumenu->addAction(QStringLiteral("导入学生"));
    exportcityaction = stumenu->addAction(QStringLiteral("导出按地市"));
    exportcountyaction = stumenu->addAction(QStringLiteral("导出按区县"));
    exportschoolaction = stumenu->addAction(QStringLiteral("导出按学校"));
    const QList<QPair<QAction *, void (TZVCustomServiceDialog::*)()>> wiring = {
        {provinceaction, &TZVCustomServiceDialog::MadePaperToprovinceFun},
        {cityaction, &TZVCustomServiceDialog::MadePaperToCityFun},
        {countyaction, &TZVCustomServiceDialog::MadePaperToCountyFun},
        {schoolaction, &TZVCustomServiceDialog::MadePaperToSchoolFun},
        {commitcityaction, &TZVCustomServiceDialog::CommitFromCityFun},
        {commitcountyaction, &TZVCustomServiceDialog::CommitFromCountyFun},
        {commitschoolaction, &TZVCustomServiceDialog::CommitFromSchoolFun},
        {commitstuaction, &TZVCustomServiceDialog::CommitFromStuFun},
        {loadstuaction, &TZVCustomServiceDialog::LoadstuactFun},
        {exportcityaction, &TZVCustomServiceDialog::ExporthtmlFromcityfun},
        {exportcountyaction, &TZVCustomServiceDialog::ExporthtmlFromcountyfun},
        {exportschoolaction, &TZVCustomServiceDialog::ExporthtmlFromschoolfun}};
    for (const auto &entry : wiring)
        connect(entry.first, &QAction::triggered, this, entry.second);

    if (!QFile::exists(paperpath()))
        return;
    QByteArray bytes;
    ZvCommon::getByteFromFile(paperpath(), bytes);
    const int zero = bytes.indexOf('\0');
    const QStringList parts = QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero)).split("||");
    if (parts.size() != 3 && parts.size() != 4)
        return;
    ui->sqllineEdit->setText(parts.at(0));
    ui->dclineEdit->setText(parts.at(1));
    ui->tikulineEdit->setText(parts.at(2));
    if (parts.size() == 4)
        ui->kaowu_lineEdit->setText(parts.at(3));
}

void TZVCustomServiceDialog::runaction(const std::function<void()> &action)
{
    QList<QPair<QWidget *, bool>> states;
    for (QAbstractButton *button : ui->groupBox_3->findChildren<QAbstractButton *>())
        states << qMakePair<QWidget *, bool>(button, button->isEnabled());
    if (menubar)
        states << qMakePair<QWidget *, bool>(menubar, menubar->isEnabled());
    for (const auto &state : states)
        state.first->setEnabled(false);
    action();
    for (const auto &state : states)
        state.first->setEnabled(state.second);
}

void TZVCustomServiceDialog::say(const QString &text)
{
    ui->textEdit->append(text);
    // The line shows now and the server's timers run; input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TZVCustomServiceDialog::centralrows(ZvCentralQuery &query, const QString &sql, const QVariantList &binds,
                                         QMap<int, QVariantMap> &rows)
{
    rows = query.rows(sql, binds);
    if (!query.failed())
        return true;
    say(ZvCentralStatements::failure(query, sql));
    return false;
}

void TZVCustomServiceDialog::on_pushButton_3_clicked()
{
    const QString text = QStringList({ui->sqllineEdit->text().trimmed(), ui->dclineEdit->text().trimmed(),
                                      ui->tikulineEdit->text().trimmed(), ui->kaowu_lineEdit->text().trimmed()})
                             .join("||");
    // The connection texts hold passwords: the file is the owner's only,
    // restricted before anything is written into it.
    QFile file(paperpath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(text.toUtf8());
}

void TZVCustomServiceDialog::on_pushButton_clicked()
{
    runaction([this] {
        ui->textEdit->clear();
        // An empty name would mean the running room's proxy.db: every
        // candidate's password changes only when the file is named.
        if (ui->xuehaolineEdit->text().trimmed().isEmpty()) {
            say(QStringLiteral("请在各类ID号中输入数据库名称,未重置密码"));
            return;
        }
        tzvmodelparent record;
        record.databasename = ui->xuehaolineEdit->text().trimmed();
        record.tablename = QStringLiteral("Examination_Student");
        // The password is bound; a quote in it is stored as typed.
        const bool done = record.updatearrsql(ui->passwdlineEdit->text().trimmed().toUtf8(),
                                              "update Examination_Student set Examination_Student_pass=cast(? as text)");
        say(done ? QStringLiteral("更新学生密码成功")
                 : QStringLiteral("更新学生密码失败,请确认数据库名称和文件是否正确。"));
    });
}

void TZVCustomServiceDialog::on_pushButton_5_clicked()
{
    QString text;
    ZvCommon::getStrFromFile(ZvDrives::map(QStringLiteral("c:/SchoolTime.xml")), text);
    QDomDocument doc;
    doc.setContent(text);
    const QDomNodeList found = doc.elementsByTagName(ui->passwdlineEdit->text());
    qDebug().noquote() << '"' + (found.isEmpty() ? QString() : found.at(0).toElement().text()) + '"';
}

void TZVCustomServiceDialog::on_pushButton_2_clicked()
{
    // The button 生成学校数据 does nothing.
}

void TZVCustomServiceDialog::on_pushButton_4_clicked()
{
    // Server marking reads the waiting answers and marks nothing yet; its
    // connection is the default base database's.
    runaction([this] {
        ZvCentralQuery central(zvMaintenanceConnection(QStringLiteral("db_jc")));
        central.methodname = QStringLiteral("on_pushButton_4_clicked");
        central.rows(ZvCentralStatements::serverMarking(central.dialect()));
    });
}

void TZVCustomServiceDialog::exportschoolaccounts()
{
    schoolaccounts.clear();
    ZvCentralQuery central(ui->sqllineEdit->text().trimmed());
    central.methodname = QStringLiteral("exportschoolaccounts");
    const QString sql = ZvCentralStatements::schoolAccounts(central.dialect());
    const QMap<int, QVariantMap> rows = central.rows(sql);
    // Logged by the caller that needs the list.
    accountsfault = central.failed() ? ZvCentralStatements::failure(central, sql) : QString();
    for (const QVariantMap &row : rows) {
        QMap<QString, QString> account;
        for (const char *key : {"code", "name", "pass"})
            account.insert(key, row.value(key).isNull() ? QString() : row.value(key).toString());
        schoolaccounts.insert(account.value("code"), account);
    }
}

bool TZVCustomServiceDialog::makeadmissionhtml(QString schoolguid, QString path)
{
    ZvCentralQuery central(ui->sqllineEdit->text());
    ZvAdmissionExport pages(central, appdir, ui->passwdlineEdit->text(), [this](const QString &t) { say(t); });
    return pages.makepage(schoolguid, path);
}

void TZVCustomServiceDialog::exportpages(int scope)
{
    runaction([this, scope] {
        ui->textEdit->clear();
        ZvCentralQuery central(ui->sqllineEdit->text());
        ZvAdmissionExport pages(central, appdir, ui->passwdlineEdit->text(), [this](const QString &t) { say(t); });
        pages.run(ZvAdmissionExport::Scope(scope), ui->xuehaolineEdit->text().trimmed());
    });
}

void TZVCustomServiceDialog::ExporthtmlFromschoolfun()
{
    exportpages(ZvAdmissionExport::School);
}

void TZVCustomServiceDialog::ExporthtmlFromcityfun()
{
    exportpages(ZvAdmissionExport::City);
}

void TZVCustomServiceDialog::ExporthtmlFromcountyfun()
{
    exportpages(ZvAdmissionExport::County);
}

