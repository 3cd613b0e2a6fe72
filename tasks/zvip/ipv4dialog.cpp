#include "ipv4dialog.h"

#include "zvipwidgets_p.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextStream>
#include <zvcrashguard.h>
#include <zvdrives.h>

namespace {

const int FieldCount = 5;
const char *const LeafNames[FieldCount] = {"Ipaddress", "mask", "gateway", "firstdns", "twodns"};

} // namespace

class Ui_IPv4Dialog
{
public:
    QLineEdit *fields[FieldCount] = {}; // lineEdit .. lineEdit_5
    QGroupBox *groupBox = nullptr;      // IP group
    QGroupBox *groupBox_2 = nullptr;    // DNS group

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("IPv4Dialog"));
        dialog->resize(363, 390);
        dialog->setWindowTitle(QStringLiteral("Internet 协议版本4(TCP/IPv4)属性"));

        auto *tabWidget = makeWidget<QTabWidget>(dialog, "tabWidget", QRect(10, 10, 341, 341));
        auto *tab = new QWidget();
        tab->setObjectName(QStringLiteral("tab"));
        // Widths and places as in the imitated dialog, except where a text or
        // border of it does not fit under the Linux fonts and tab bar: the
        // first line of this text, the last DNS label, the DNS group's bottom
        // border (below the last field, clear of the tab pane's).
        makeWidget<QLabel>(tab, "label", QRect(10, 10, 321, 41),
                           QStringLiteral("<html><head/><body><p>如果网络支持此功能，则可以获取自动指派的 IP 设置。否则</p>"
                                          "<p>您需要从网络系统管理员处获得适当的 IP 设置</p></body></html>"));

        auto *groupBox_3 = makeWidget<QGroupBox>(tab, "groupBox_3", QRect(10, 60, 310, 41));
        groupBox_3->setStyleSheet(QStringLiteral("border:0px;"));
        makeWidget<QRadioButton>(groupBox_3, "radioButton", QRect(0, 0, 151, 16), QStringLiteral(" 自动获得 IP 地址 (O)"));
        makeWidget<QRadioButton>(groupBox_3, "radioButton_2", QRect(0, 20, 171, 16), QStringLiteral(" 使用下面的 IP 地址 (S):"))
            ->setChecked(true);

        // The address fields: three in the IP group, two in the DNS group.
        const char *labels[FieldCount] = {"IP 地址(I):", "子网掩码(U):", "默认网关(D):", "首选 DNS 服务器(P):",
                                          "备用 DNS 服务器(A):"};
        const int labelWidths[FieldCount] = {61, 71, 71, 121, 121};
        const int fieldHeights[FieldCount] = {21, 20, 20, 20, 20};
        auto addFields = [&](QGroupBox *group, int from, int to) {
            for (int i = from; i < to; ++i) {
                const int y = 10 + 30 * (i - from);
                makeWidget<QLabel>(group, QStringLiteral("label_%1").arg(i + 2), QRect(10, y, labelWidths[i], 16),
                                   QString::fromUtf8(labels[i]));
                const QString name = i == 0 ? QStringLiteral("lineEdit") : QStringLiteral("lineEdit_%1").arg(i + 1);
                fields[i] = makeWidget<QLineEdit>(group, name, QRect(130, y, 160, fieldHeights[i]));
            }
        };
        groupBox = makeWidget<QGroupBox>(tab, "groupBox", QRect(10, 100, 311, 100));
        addFields(groupBox, 0, 3);

        auto *groupBox_5 = makeWidget<QGroupBox>(tab, "groupBox_5", QRect(10, 195, 310, 50));
        groupBox_5->setStyleSheet(QStringLiteral("border:0 px;"));
        makeWidget<QRadioButton>(groupBox_5, "radioButton_3", QRect(0, 10, 181, 16), QStringLiteral("自动获得 DNS 服务器地址(B)"));
        makeWidget<QRadioButton>(groupBox_5, "radioButton_4", QRect(0, 30, 181, 16), QStringLiteral("使用下面的DNS服务器地址"))
            ->setChecked(true);

        groupBox_2 = makeWidget<QGroupBox>(tab, "groupBox_2", QRect(10, 245, 301, 64));
        addFields(groupBox_2, 3, FieldCount);

        tabWidget->addTab(tab, QStringLiteral("常规"));
        tabWidget->setCurrentIndex(0);

        makeWidget<QPushButton>(dialog, "pushButton", QRect(180, 360, 75, 23), QStringLiteral("确认"));
        makeWidget<QPushButton>(dialog, "pushButton_2", QRect(275, 360, 75, 23), QStringLiteral("取消"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

IPv4Dialog::IPv4Dialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_IPv4Dialog)
{
    ui->setupUi(this);
}

IPv4Dialog::~IPv4Dialog()
{
    delete ui;
}

QString IPv4Dialog::answerPath() const
{
    return ZvDrives::map(path + QStringLiteral("/doc/answer.xml"));
}

void IPv4Dialog::setpath(const QString &root)
{
    path = root;
    loadanswer();
}

void IPv4Dialog::buildDefaultTree()
{
    answerdoc.clear();
    answerdoc = QDomDocument();
    rootelement = answerdoc.createElement(QStringLiteral("data"));
    answerdoc.appendChild(rootelement);
    QDomElement ipset = answerdoc.createElement(QStringLiteral("ipset"));
    rootelement.appendChild(ipset);
    for (const char *name : LeafNames) {
        QDomElement leaf = answerdoc.createElement(QLatin1String(name));
        leaf.appendChild(answerdoc.createTextNode(QStringLiteral("0.0.0.0")));
        ipset.appendChild(leaf);
    }
}

bool IPv4Dialog::writeanswer()
{
    // A missing doc folder is not created: the open fails and nothing is
    // written. The old file stays whole until the new one is complete.
    QSaveFile file(answerPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    // A loaded declaration names the encoding the stream switches to.
    answerdoc.save(stream, 4, QDomNode::EncodingFromDocument);
    stream.flush();
    return stream.status() == QTextStream::Ok && file.commit();
}

void IPv4Dialog::loadanswer()
{
    zvGuardedVoid("IPv4Dialog", "loadanswer", [&] {
        QFile file(answerPath());
        if (!file.exists()) {
            buildDefaultTree();
            writeanswer();
        } else {
            QByteArray bytes;
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            file.close();
            // A file that does not parse counts as unusable; no partial tree is kept.
            if (!answerdoc.setContent(bytes))
                answerdoc = QDomDocument();
            rootelement = answerdoc.documentElement();
            if (rootelement.isNull() || rootelement.childNodes().count() != 1) {
                buildDefaultTree();
                writeanswer();
            }
        }
        showanswer();
    });
}

void IPv4Dialog::showanswer()
{
    const QDomNodeList leaves = rootelement.firstChild().childNodes();
    for (int i = 0; i < FieldCount; ++i)
        ui->fields[i]->setText(leaves.at(i).firstChild().nodeValue());
}

void IPv4Dialog::on_pushButton_clicked()
{
    bool saved = false;
    zvGuardedVoid("IPv4Dialog", "on_pushButton_clicked", [&] {
        const QDomNodeList leaves = rootelement.firstChild().childNodes();
        for (int i = 0; i < FieldCount; ++i) {
            QDomNode leaf = leaves.at(i);
            if (leaf.isNull())
                continue;
            const QString text = ui->fields[i]->text();
            if (leaf.hasChildNodes())
                leaf.firstChild().setNodeValue(text);
            else
                leaf.appendChild(answerdoc.createTextNode(text));
        }
        saved = writeanswer();
    });
    if (!saved) {
        // The candidate's values stay in the open dialog for another try.
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("答案未能保存到 %1，请检查考试盘后重试。").arg(QDir::toNativeSeparators(answerPath())));
        return;
    }
    close();
}

void IPv4Dialog::on_pushButton_2_clicked()
{
    close();
}

void IPv4Dialog::on_radioButton_clicked()
{
    for (int i = 0; i < 3; ++i)
        ui->fields[i]->clear();
    ui->groupBox->setEnabled(false);
}

void IPv4Dialog::on_radioButton_2_clicked()
{
    ui->groupBox->setEnabled(true);
}

void IPv4Dialog::on_radioButton_3_clicked()
{
    ui->fields[3]->clear();
    ui->fields[4]->clear();
    ui->groupBox_2->setEnabled(false);
}

void IPv4Dialog::on_radioButton_4_clicked()
{
    ui->groupBox_2->setEnabled(true);
}
