#include "tzvcustomservicedialogform.h"

#include "zvsecurity.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <odbcinst.h>

namespace {

const char *const kContext = "TZVCustomServiceDialog";

QString tr(const char *text)
{
    return QCoreApplication::translate(kContext, text);
}

template<typename W>
W *place(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    W *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(QRect(x, y, w, h));
    return widget;
}

// The help paragraphs in their order; empty ones hold no text.
const char *const kHelp[] = {
    "描述:生成试卷（不论哪一种模式生成）,网站的URL地址请输入考务服务器的IP地址,URL格式参考 http://127.0.0.1/ "
    "如果只生成学校数据，请不要选中“导入标准库”",
    "",
    "描述:生成标准库，请选中“导入标准库”，在各类ID号文本框输入管理员帐号，其他内容参考生成试卷",
    "",
    "",
    "描述:测评试卷（不论哪一种模式测评）,网站的URL地址请输入考务管理系统服务器的IP地址,URL格式参考 http://127.0.0.1/",
    "",
    "描述:在各类ID号中输入数据库名称,切记数据库名称只能是字母,且要放在当前EXE目录下面名称格式为&quot;proxy.db&quot;,"
    "在密码中输入你要重置的密码值如&quot;251937&quot;",
    "",
    "描述:生成试卷的时候,如果要生成密钥文件，请在密钥处输入考务网站的地址,URL格式参考 http://127.0.0.1/",
    "",
    "描述;导入EXCEL生成试卷 各类ID号输入学校ID,密码 网站输入考务代理服务器地址 ,URL格式参考 http://127.0.0.1:81/",
    "",
    "描述:导出各地市准考证,输入基础库数据库连接,各类ID输入地市、区县或学校代码，/**/在密码框中输入基础库和单次库的数据库名称"
    "举例：lishi_jc,lishi_dc",
};

QString helpHtml()
{
    QString html = QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
        "<html><head><meta name=\"qrichtext\" content=\"1\" /></head>"
        "<body style=\" font-family:'SimSun'; font-size:9pt; font-weight:400; font-style:normal;\">\n");
    for (const char *paragraph : kHelp) {
        if (*paragraph)
            html += QStringLiteral("<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;"
                                   " -qt-block-indent:0; text-indent:0px;\">%1</p>\n")
                        .arg(QString::fromUtf8(paragraph));
        else
            html += QStringLiteral("<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px;"
                                   " margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\"><br /></p>\n");
    }
    return html + QStringLiteral("</body></html>");
}

// A value as a connection text keeps it whole: in braces, each "}"
// doubled, when it holds ";" or a brace or starts or ends with a blank.
QString connectionValue(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}'))
        && value.trimmed() == value)
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1String("}"), QLatin1String("}}")) + QLatin1Char('}');
}

// True when the driver that odbcinst.ini gives the name "SQL SERVER" is
// MariaDB's or MySQL's, which take the port as a key of its own; FreeTDS
// and Microsoft's driver take it after the host and a comma.
bool driverTakesPortKey()
{
    char driver[1024] = {};
    SQLGetPrivateProfileString("SQL SERVER", "Driver", "", driver, int(sizeof driver), "odbcinst.ini");
    const QString name = QFileInfo(QString::fromLocal8Bit(driver)).fileName().toLower();
    for (const char *family : {"maodbc", "mariadb", "myodbc", "mysql"})
        if (name.contains(QLatin1String(family)))
            return true;
    return false;
}

} // namespace

QString zvMaintenanceConnection(const QString &database)
{
    const QString host = ZvSecurity::setting(QStringLiteral("maintenance/host"), QStringLiteral("192.168.0.41"));
    const QString port = ZvSecurity::setting(QStringLiteral("maintenance/port"), QStringLiteral("107"));
    const QString user = ZvSecurity::setting(QStringLiteral("maintenance/user"), QStringLiteral("db_41"));
    const QString password = ZvSecurity::setting(QStringLiteral("maintenance/password"), QString());
    const QString server = driverTakesPortKey()
                               ? connectionValue(host) + ";port=" + connectionValue(port)
                               : connectionValue(host + "," + port);
    return "server=" + server + ";database=" + connectionValue(database) + ";uid=" + connectionValue(user)
           + ";pwd=" + connectionValue(password);
}

void Ui_TZVCustomServiceDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QString::fromLatin1(kContext));
    dialog->resize(866, 674);
    groupBox = place<QGroupBox>(dialog, "groupBox", 10, 20, 841, 641);
    groupBox->setMinimumSize(QSize(285, 180));
    verticalLayout = new QVBoxLayout(groupBox);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    groupBox_2 = new QGroupBox(groupBox);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    groupBox_2->setMinimumSize(QSize(100, 150));
    label_4 = place<QLabel>(groupBox_2, "label_4", 20, 120, 61, 20);
    label_8 = place<QLabel>(groupBox_2, "label_8", 20, 30, 51, 16);
    sqllineEdit = place<QLineEdit>(groupBox_2, "sqllineEdit", 70, 4, 731, 20);
    label_5 = place<QLabel>(groupBox_2, "label_5", 22, 80, 41, 20);
    label_2 = place<QLabel>(groupBox_2, "label_2", 20, 4, 51, 16);
    tikulineEdit = place<QLineEdit>(groupBox_2, "tikulineEdit", 70, 54, 731, 20);
    dclineEdit = place<QLineEdit>(groupBox_2, "dclineEdit", 70, 30, 731, 20);
    passwdlineEdit = place<QLineEdit>(groupBox_2, "passwdlineEdit", 480, 120, 113, 20);
    label_6 = place<QLabel>(groupBox_2, "label_6", 20, 54, 51, 16);
    kaowu_lineEdit = place<QLineEdit>(groupBox_2, "kaowu_lineEdit", 70, 80, 361, 20);
    label_3 = place<QLabel>(groupBox_2, "label_3", 370, 120, 91, 20);
    xuehaolineEdit = place<QLineEdit>(groupBox_2, "xuehaolineEdit", 77, 120, 270, 20);
    kaowuencry_lineEdit = place<QLineEdit>(groupBox_2, "kaowuencry_lineEdit", 480, 80, 331, 20);
    label_7 = place<QLabel>(groupBox_2, "label_7", 444, 80, 41, 20);
    checkBox_stard = place<QCheckBox>(groupBox_2, "checkBox_stard", 610, 120, 91, 16);
    checkBox_stustate = place<QCheckBox>(groupBox_2, "checkBox_stustate", 700, 120, 111, 16);
    verticalLayout->addWidget(groupBox_2);
    groupBox_3 = new QGroupBox(groupBox);
    groupBox_3->setObjectName(QStringLiteral("groupBox_3"));
    groupBox_3->setMinimumSize(QSize(100, 70));
    groupBox_3->setMaximumSize(QSize(16777215, 50));
    InputExcelbtn = place<QPushButton>(groupBox_3, "InputExcelbtn", 290, 7, 120, 30);
    InputExcelbtn->setEnabled(false);
    pushButton_15 = place<QPushButton>(groupBox_3, "pushButton_15", 520, 7, 80, 30);
    pushButton_15->setEnabled(false);
    // 测评学生 and 重置密码 stay enabled: their actions are reachable only here.
    pushButton_14 = place<QPushButton>(groupBox_3, "pushButton_14", 440, 7, 70, 30);
    pushButton_2 = place<QPushButton>(groupBox_3, "pushButton_2", 200, 7, 80, 30);
    pushButton_2->setEnabled(false);
    pushButton = place<QPushButton>(groupBox_3, "pushButton", 610, 7, 81, 31);
    pushButton_3 = place<QPushButton>(groupBox_3, "pushButton_3", 710, 4, 81, 31);
    pushbtn_stardpaper = place<QPushButton>(groupBox_3, "pushbtn_stardpaper", 70, 8, 91, 31);
    pushButton_4 = place<QPushButton>(groupBox_3, "pushButton_4", 160, 40, 75, 23);
    pushButton_5 = place<QPushButton>(groupBox_3, "pushButton_5", 260, 40, 75, 23);
    verticalLayout->addWidget(groupBox_3);
    textEdit = new QTextEdit(groupBox);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    verticalLayout->addWidget(textEdit);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_TZVCustomServiceDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(tr("Dialog"));
    groupBox->setTitle(QString());
    groupBox_2->setTitle(QString());
    label_4->setText(tr("各类ID号"));
    label_8->setText(tr("当次库"));
    sqllineEdit->setText(zvMaintenanceConnection(QStringLiteral("db_jc")));
    label_5->setText(tr("网站"));
    label_2->setText(tr("基础库"));
    tikulineEdit->setText(zvMaintenanceConnection(QStringLiteral("tk2")));
    dclineEdit->setText(zvMaintenanceConnection(QStringLiteral("db_Exam")));
    label_6->setText(tr("题库"));
    kaowu_lineEdit->setText(tr("http://127.0.0.1:1234/"));
    label_3->setText(tr("密码/学校名称"));
    xuehaolineEdit->setText(tr("0101000001"));
    kaowuencry_lineEdit->setText(QString());
    label_7->setText(tr("密钥"));
    checkBox_stard->setText(tr("导入标准库"));
    checkBox_stustate->setText(tr("保留学生状态"));
    groupBox_3->setTitle(QString());
    InputExcelbtn->setText(tr("导入EXCEL生成试卷"));
    pushButton_15->setText(tr("合并场次学生"));
    pushButton_14->setText(tr("测评学生"));
    pushButton_2->setText(tr("生成学校数据"));
    pushButton->setText(tr("重置密码"));
    pushButton_3->setText(tr("保存文本"));
    pushbtn_stardpaper->setText(tr("生成标准库"));
    pushButton_4->setText(tr("服务器阅卷"));
    pushButton_5->setText(tr("生成文本"));
    textEdit->setHtml(helpHtml());
}
