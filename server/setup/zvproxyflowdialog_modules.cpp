// The wizard's elective module choice: one check box per module of the
// room's module list; the chosen ones go to papermodule.xml and the
// synchronisation starts. GUI thread.
#include "zvproxyflowdialog.h"
#include "ui_zvproxyflowdialog.h"

#include "tzvproxybasenetworkinfo.h"
#include "zvcommon.h"
#include "zvsetuphost.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QGridLayout>
#include <QPushButton>

namespace {

// A module element's name and flag: the texts of its first two child elements.
QString moduleName(const QDomElement &module)
{
    return module.firstChildElement().text();
}

QString moduleFlag(const QDomElement &module)
{
    return module.firstChildElement().nextSiblingElement().text();
}

} // namespace

QList<QCheckBox *> ZvproxyflowDialog::moduleboxes() const
{
    return ui->module_groupBox->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly);
}

void ZvproxyflowDialog::loadmodules(const QString &moduleXml)
{
    settitletext(QStringLiteral("请选择模块"));
    showgroup(ui->module_groupBox);
    QDomDocument doc;
    doc.setContent(moduleXml);
    // Built once per dialog: a second showing keeps the ticks.
    if (moduleboxes().isEmpty()) {
        int row = 0;
        for (QDomElement module = doc.documentElement().firstChildElement(); !module.isNull();
             module = module.nextSiblingElement()) {
            auto *box = new QCheckBox(moduleName(module), ui->module_groupBox);
            const bool required = moduleFlag(module) == QLatin1String("1");
            box->setChecked(required);
            box->setEnabled(!required);
            box->setFixedSize(130, 18);
            ui->paper_gridLayout->addWidget(box, ++row, 1);
        }
        ui->paper_gridLayout->addWidget(ui->ptn_paper, row + 1, 1);
    }
    exec();
    isrunning = false;
}

void ZvproxyflowDialog::on_ptn_paper_clicked()
{
    QStringList chosen;
    bool elective = false;
    for (QCheckBox *box : moduleboxes()) {
        if (box->isChecked()) {
            chosen << box->text();
            elective = elective || box->isEnabled();
        }
    }
    if (!elective) {
        msgdialog.showcodemessage(217, QString(), false, 0, 0);
        return;
    }
    msgdialog.showcodemessage(218, chosen.join(QLatin1Char(',')), true, 0, 0);
    if (msgdialog.retstr != QLatin1String("ok"))
        return;
    QDomDocument doc;
    doc.setContent(mainwindow ? mainwindow->settingsrecord()->getpapermodule() : QString());
    QDomElement root = doc.documentElement();
    for (QDomElement module = root.lastChildElement(); !module.isNull();) {
        const QDomElement before = module.previousSiblingElement();
        if (!chosen.contains(moduleName(module)))
            root.removeChild(module);
        module = before;
    }
    if (!ZvCommon::WriteStrFromFile(appfolder() + QStringLiteral("papermodule.xml"), doc.toString(1).toUtf8())) {
        msgdialog.showcodemessage(219, QString(), false, 0, 0);
        return;
    }
    startsync(true);
}
