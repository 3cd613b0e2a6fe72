#include "zvteacherdialog.h"

#include "mainwindow.h"
#include "tknowledge.h"
#include "tzvgeneraldialog.h"
#include "tzvpageclass.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvexamwebpage.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWebFrame>

namespace {

const char kClass[] = "TeacherDialog";
const char kImageStyle[] = "image: url(:/new/prefix1/img/30.png);";

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *widget = new QLabel(text, parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QLineEdit *edit(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *widget = new QLineEdit(text, parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *widget = new QPushButton(text, parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QGroupBox *group(QWidget *parent, const char *name)
{
    auto *widget = new QGroupBox(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The five buttons of a button group at y 6, 60 x 20 each.
void buttonRow(QGroupBox *box, const char *const names[5], QPushButton **buttons[5])
{
    static const QString texts[5] = {QStringLiteral("&追加定义"), QStringLiteral("删除定义"),
                                     QStringLiteral("撤销删除"), QStringLiteral("保存关闭"), QStringLiteral("返回")};
    static const int xs[5] = {10, 75, 144, 213, 290};
    for (int i = 0; i < 5; ++i) {
        *buttons[i] = button(box, names[i], texts[i], QRect(xs[i], 6, 60, 20));
        (*buttons[i])->setMaximumHeight(20);
    }
    (*buttons[0])->setStyleSheet(QLatin1String(kImageStyle));
}

} // namespace

void Ui_TeacherDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("TeacherDialog"));
    dialog->resize(509, 701);
    dialog->setMinimumSize(360, 700);
    dialog->setMaximumSize(668, 16777215);
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    tigantextEdit = new QTextEdit(dialog);
    tigantextEdit->setObjectName(QStringLiteral("tigantextEdit"));
    tigantextEdit->setMinimumHeight(150);
    tigantextEdit->setMaximumSize(350, 500);
    verticalLayout->addWidget(tigantextEdit);

    groupBox = group(dialog, "groupBox");
    groupBox->setTitle(QStringLiteral("GroupBox"));
    groupBox->setMinimumHeight(50);
    pushButton_2 = button(groupBox, "pushButton_2", QStringLiteral("清空"), QRect(10, 10, 399, 23));
    pushButton_2->setAutoDefault(true);
    pushButton = button(groupBox, "pushButton", QStringLiteral("不保存退出"), QRect(0, 20, 399, 23));
    pushButton->setCheckable(false);
    verticalLayout->addWidget(groupBox);

    groupBox_7 = group(dialog, "groupBox_7");
    groupBox_7->setFixedHeight(330);
    verticalLayout_2 = new QVBoxLayout(groupBox_7);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    const QMargins margins = verticalLayout_2->contentsMargins();
    verticalLayout_2->setContentsMargins(0, margins.top(), 0, 0);

    groupBox_2 = group(groupBox_7, "groupBox_2");
    groupBox_2->setMinimumHeight(170);
    label_37 = label(groupBox_2, "label_37", QStringLiteral("知识分类"), QRect(20, 9, 54, 12));
    knowledgetext = new QComboBox(groupBox_2);
    knowledgetext->setObjectName(QStringLiteral("knowledgetext"));
    knowledgetext->setGeometry(144, 2, 181, 22);
    jielabel = label(groupBox_2, "jielabel", QStringLiteral("节    号"), QRect(20, 31, 131, 16));
    jieedit = edit(groupBox_2, "jieedit", QString(), QRect(144, 31, 181, 20));
    seriallabel = label(groupBox_2, "seriallabel", QStringLiteral("正文序号"), QRect(20, 58, 141, 16));
    serialid = edit(groupBox_2, "serialid", QString(), QRect(144, 57, 181, 20));
    paralabel = label(groupBox_2, "paralabel", QStringLiteral("参    数"), QRect(20, 88, 131, 16));
    para = edit(groupBox_2, "para", QString(), QRect(144, 82, 181, 20));
    weightlabel = label(groupBox_2, "weightlabel", QStringLiteral("权   重"), QRect(20, 113, 54, 12));
    weightspin = edit(groupBox_2, "weightspin", QStringLiteral("1"), QRect(144, 106, 181, 20));
    weightlabel_2 = label(groupBox_2, "weightlabel_2", QStringLiteral("伪测评"), QRect(20, 131, 54, 12));
    pseudoevaluation_text = edit(groupBox_2, "pseudoevaluation_text", QString(), QRect(144, 131, 181, 20));
    helppara = label(groupBox_2, "helppara",
                     QStringLiteral("<html><head/><body><p><span style=\" color:#ff0000;\">操作提示:</span></p>"
                                    "</body></html>"),
                     QRect(16, 144, 331, 31));
    helppara->setToolTip(QStringLiteral("kkkkkkkkk"));
    verticalLayout_2->addWidget(groupBox_2);

    grouplibBox = group(groupBox_7, "grouplibBox");
    grouplibBox->setMinimumHeight(30);
    static const char *const libNames[5] = {"addlibDefinitionbtnbtn", "deletelibDefinitionbtn", "recoverylibbtn",
                                            "closelibbtn", "closeform_2"};
    QPushButton **libButtons[5] = {&addlibDefinitionbtnbtn, &deletelibDefinitionbtn, &recoverylibbtn, &closelibbtn,
                                   &closeform_2};
    buttonRow(grouplibBox, libNames, libButtons);
    verticalLayout_2->addWidget(grouplibBox);

    groupstdBox = group(groupBox_7, "groupstdBox");
    groupstdBox->setMinimumHeight(30);
    static const char *const stdNames[5] = {"pushButton_9", "deleteDefinition", "recoveryButton", "closeform",
                                            "closeform_3"};
    QPushButton **stdButtons[5] = {&pushButton_9, &deleteDefinition, &recoveryButton, &closeform, &closeform_3};
    buttonRow(groupstdBox, stdNames, stdButtons);
    verticalLayout_2->addWidget(groupstdBox);

    tableWidget = new QTableWidget(0, 2, groupBox_7);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    verticalLayout_2->addWidget(tableWidget);
    verticalLayout->addWidget(groupBox_7);

    tableWidgetdaan = new QTableWidget(0, 5, dialog);
    tableWidgetdaan->setObjectName(QStringLiteral("tableWidgetdaan"));
    tableWidgetdaan->setMinimumWidth(320);
    verticalLayout->addWidget(tableWidgetdaan);

    QMetaObject::connectSlotsByName(dialog);
}

ZvTeacherDialog::ZvTeacherDialog(QWidget *parent)
    : TeacherDialog(parent)
    , form(new Ui_TeacherDialog)
{
    zvGuardedVoid(kClass, "TeacherDialog", [&] {
        form->setupUi(this);
        knowledge = new Tknowledge(this);
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    });
}

ZvTeacherDialog::~ZvTeacherDialog()
{
    delete form;
}

void ZvTeacherDialog::install()
{
    TeacherDialog::setFactory([](QWidget *parent) -> TeacherDialog * { return new ZvTeacherDialog(parent); });
}

ZvExamWebPage *ZvTeacherDialog::examPage() const
{
    return qobject_cast<ZvExamWebPage *>(page);
}

Tknowledge *ZvTeacherDialog::currentCategory() const
{
    const int index = form->knowledgetext->currentIndex();
    if (form->knowledgetext->count() == 0 || index < 0 || index >= knowledge->children.size())
        return nullptr;
    return knowledge->children.at(index);
}

QString ZvTeacherDialog::callComponent(const char *signature, const QVariant &argument) const
{
    return component ? component->dynamicCall(signature, {argument}).toString() : QString();
}

void ZvTeacherDialog::setUndoEnabled(bool enabled)
{
    form->recoveryButton->setEnabled(enabled);
    form->recoverylibbtn->setEnabled(enabled);
}

// ---- form and loading -------------------------------------------------------

void ZvTeacherDialog::inistyle()
{
    setWindowTitle(QStringLiteral("知识点编辑"));
    setUndoEnabled(false);
    setMaximumWidth(390);
    setMaximumHeight(700);

    QTableWidget *points = form->tableWidget;
    points->setColumnCount(2);
    points->setColumnWidth(0, 30);
    points->setColumnWidth(1, 300);
    points->setMaximumWidth(390);
    points->horizontalHeader()->setSectionsMovable(false);
    points->horizontalHeader()->resizeSection(0, 30);
    points->horizontalHeader()->resizeSection(1, 250);
    points->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    points->setHorizontalHeaderLabels({QStringLiteral("选项"), QStringLiteral("测评点")});
    points->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    tasses->deletionMark = 0;

    QTableWidget *table = form->tableWidgetdaan;
    table->setColumnCount(7);
    const int widths[7] = {30, 100, 80, 50, 30, 30, 50};
    for (int i = 0; i < 7; ++i)
        table->setColumnWidth(i, widths[i]);
    table->setMaximumWidth(390);
    table->setHorizontalHeaderLabels({QStringLiteral("选项"), QStringLiteral("测评点"), QStringLiteral("参数"),
                                      QStringLiteral("答案"), QStringLiteral("伪测评表达式"), QStringLiteral("权重"),
                                      QStringLiteral("题型")});
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    if (capturepara) {
        removeEventFilter(this);
        installEventFilter(this);
    }

    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    move(area.right() - width(), area.bottom() - 700);
}

void ZvTeacherDialog::inidata(const QString &)
{
    zvGuardedVoid(kClass, "inidata", [&] {
        form->groupBox->hide();
        form->groupstdBox->hide();
        form->grouplibBox->hide();
        if (mode == QLatin1String("lib"))
            form->grouplibBox->show();
        else
            form->groupstdBox->show();
        form->pushButton->hide();
        form->pushButton_2->hide();

        inistyle();
        form->tigantextEdit->setHtml(questiontext);

        qDeleteAll(knowledge->findChildren<Tknowledge *>(QString(), Qt::FindDirectChildrenOnly));
        knowledge->children.clear();
        knowledge->xmltolist(knowledgexml);

        loaded = false;
        knowledge->listtocombox(form->knowledgetext);

        tasses->mode = mode;
        tasses->points.clear();
        tasses->xmltolist(assessxml);
        tasses->listtotable(form->tableWidgetdaan);
        loaded = true;

        if (!knowledge->children.isEmpty()) {
            knowledge->listtotable(form->tableWidget, 0, true);
            Changeobjview();
        }
        if (!tasses->points.isEmpty())
            form->tableWidgetdaan->selectRow(0);
        form->tigantextEdit->setFocus();
    });
}

void ZvTeacherDialog::Changeobjview()
{
    zvGuardedVoid(kClass, "Changeobjview", [&] {
        const Tknowledge *category = currentCategory();
        if (!category)
            return;
        form->helppara->show();
        form->helppara->setText(category->help);
        form->helppara->setToolTip(category->help);
        form->helppara->setStyleSheet(QStringLiteral("color:red"));

        QString view;
        if (mode == QLatin1String("lib"))
            view = libroomdlg ? libroomdlg->controlxml(category->id.toInt()) : QString();
        else
            view = callComponent("setobj(const int&)", category->id);

        QDomDocument document;
        if (document.setContent(view)) {
            const QMap<QString, QWidget *> widgets{
                {QStringLiteral("biglb"), form->jielabel},     {QStringLiteral("bigedit"), form->jieedit},
                {QStringLiteral("orderlb"), form->seriallabel}, {QStringLiteral("orderedit"), form->serialid},
                {QStringLiteral("paralb"), form->paralabel},    {QStringLiteral("paraedit"), form->para}};
            for (QDomNode node = document.documentElement().firstChild(); !node.isNull();
                 node = node.nextSibling()) {
                const QDomElement element = node.toElement();
                QWidget *widget = widgets.value(element.attribute(QStringLiteral("name")));
                if (!widget)
                    continue;
                const QString value = element.attribute(QStringLiteral("value"));
                if (auto *text = qobject_cast<QLabel *>(widget))
                    text->setText(value);
                else if (auto *line = qobject_cast<QLineEdit *>(widget))
                    line->setText(value);
                widget->setVisible(element.attribute(QStringLiteral("visible")) == QLatin1String("True"));
            }
        }
        form->pseudoevaluation_text->clear();
    });
}

void ZvTeacherDialog::on_knowledgetext_currentIndexChanged(int index)
{
    if (knowledge->children.isEmpty() || !loaded)
        return;
    knowledge->listtotable(form->tableWidget, index, true);
    Changeobjview();
}

// ---- editing ----------------------------------------------------------------

void ZvTeacherDialog::on_pushButton_9_clicked()
{
    zvGuardedVoid(kClass, "on_pushButton_9_clicked", [&] {
        QDomDocument request;
        QDomElement assess = request.createElement(QStringLiteral("assess"));
        assess.setAttribute(QStringLiteral("qpath"), questionpath);
        request.appendChild(assess);
        Tknowledge *category = currentCategory();
        if (!category)
            return;
        if (form->weightspin->text().isEmpty())
            form->weightspin->setText(QStringLiteral("1"));
        const bool paraShown = !form->para->isHidden();
        const bool serialShown = !form->serialid->isHidden();
        const QString intertype = examPage() ? examPage()->appType : QString();
        for (Tknowledge *point : qAsConst(category->children)) {
            if (!point->picked)
                continue;
            QDomElement kp = request.createElement(QStringLiteral("kp"));
            kp.setAttribute(QStringLiteral("objectid"), category->id);
            kp.setAttribute(QStringLiteral("objectname"), category->name);
            kp.setAttribute(QStringLiteral("id"), point->id);
            kp.setAttribute(QStringLiteral("name"), point->name);
            kp.setAttribute(QStringLiteral("para"), paraShown || !serialShown ? form->para->text()
                                                                              : form->serialid->text());
            kp.setAttribute(QStringLiteral("revalue"), QString());
            kp.setAttribute(QStringLiteral("errorMsg"), QString());
            kp.setAttribute(QStringLiteral("weight"), form->weightspin->text().trimmed());
            kp.setAttribute(QStringLiteral("serialid"), serialShown && paraShown ? form->serialid->text() : QString());
            kp.setAttribute(QStringLiteral("extend"), !form->jieedit->isHidden() ? form->jieedit->text() : QString());
            kp.setAttribute(QStringLiteral("video"), point->video);
            kp.setAttribute(QStringLiteral("pseudoevaluation"), form->pseudoevaluation_text->text().trimmed());
            kp.setAttribute(QStringLiteral("intertype"), intertype);
            assess.appendChild(kp);
            point->picked = false;
        }
        if (!assess.hasChildNodes())
            return;

        QString result;
        const QString current = form->knowledgetext->currentText();
        QDomElement first = assess.firstChildElement();
        if (mode == QLatin1String("lib") && current == QStringLiteral("实验记录")) {
            first.setAttribute(QStringLiteral("name"), form->jieedit->text().trimmed());
            first.setAttribute(QStringLiteral("extend"), form->jieedit->text().trimmed());
            first.setAttribute(QStringLiteral("para"), form->serialid->text().trimmed());
            first.setAttribute(QStringLiteral("value"), form->para->text().trimmed());
            result = request.toString(1);
        } else if (mode == QLatin1String("lib") && current == QStringLiteral("口语练习")) {
            first.setAttribute(QStringLiteral("para"), form->weightspin->text().trimmed());
            first.setAttribute(QStringLiteral("value"), form->para->text().trimmed());
            result = request.toString(1);
        } else if (mode == QLatin1String("lib")) {
            if (libroomdlg) {
                libroomdlg->role = QStringLiteral("teacher");
                result = libroomdlg->teacherrecordcheck(request);
                libroomdlg->role.clear();
            }
        } else {
            result = callComponent("assessdoc(const QString&)", request.toString(1));
        }
        assestotabledaan(result, request);
    });
}

void ZvTeacherDialog::on_addlibDefinitionbtnbtn_clicked()
{
    on_pushButton_9_clicked();
}

void ZvTeacherDialog::assestotabledaan(QString result, QDomDocument request)
{
    zvGuardedVoid(kClass, "assestotabledaan", [&] {
        QDomDocument answer;
        answer.setContent(result);
        const QDomNodeList results = answer.documentElement().childNodes();
        const QDomNodeList standards = request.documentElement().childNodes();
        const QString intertype = examPage() ? examPage()->appType : QString();
        for (int i = 0; i < results.size(); ++i) {
            QDomNode found = results.at(i);
            const QDomNode standard = standards.at(i);
            if (!tasses->checkassfromlist(found, standard)) {
                found.toElement().setAttribute(QStringLiteral("intertype"), intertype);
                tasses->addasstolist(found, standard);
            }
        }
        answer.clear();
        request.clear();
        tasses->listtotable(form->tableWidgetdaan);
        knowledge->listtotable(form->tableWidget, form->knowledgetext->currentIndex(), false);
        if (tasses->deletionMark == 0)
            setUndoEnabled(false);
    });
}

void ZvTeacherDialog::on_deleteDefinition_clicked()
{
    zvGuardedVoid(kClass, "on_deleteDefinition_clicked", [&] {
        if (!tasses->delassfromlist(tasses->deletionMark + 1))
            return;
        ++tasses->deletionMark;
        tasses->listtotable(form->tableWidgetdaan);
        setUndoEnabled(true);
    });
}

void ZvTeacherDialog::on_deletelibDefinitionbtn_clicked()
{
    on_deleteDefinition_clicked();
}

void ZvTeacherDialog::on_recoveryButton_clicked()
{
    zvGuardedVoid(kClass, "on_recoveryButton_clicked", [&] {
        tasses->recoveryassfromlist(tasses->deletionMark);
        tasses->listtotable(form->tableWidgetdaan);
        --tasses->deletionMark;
        if (tasses->deletionMark <= 0) {
            tasses->deletionMark = 0;
            setUndoEnabled(false);
        }
    });
}

void ZvTeacherDialog::on_recoverylibbtn_clicked()
{
    on_recoveryButton_clicked();
}

void ZvTeacherDialog::on_pushButton_2_clicked()
{
    zvGuardedVoid(kClass, "on_pushButton_2_clicked", [&] {
        tasses->points.clear(); // deletes the points it drops
        tasses->listtotable(form->tableWidgetdaan);
    });
}

void ZvTeacherDialog::on_tableWidgetdaan_cellClicked(int, int column)
{
    if (column == 0)
        return;
    const QList<QTableWidgetItem *> selected = form->tableWidgetdaan->selectedItems();
    if (!selected.isEmpty())
        QApplication::clipboard()->setText(selected.first()->text(), QClipboard::Clipboard);
}

bool ZvTeacherDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return false;
    if (event->type() == QEvent::WindowDeactivate) {
        activated = false;
        return true;
    }
    if (event->type() != QEvent::WindowActivate)
        return false;
    if (activated || !component)
        return false;
    activated = true;
    const Tknowledge *category = currentCategory();
    if (!category)
        return false;
    QDomDocument answer;
    answer.setContent(callComponent("getpara(const int&)", category->id));
    const QDomElement node = answer.firstChild().toElement();
    form->jieedit->clear();
    form->serialid->clear();
    form->para->clear();
    if (!form->jieedit->isHidden())
        form->jieedit->setText(node.attribute(QStringLiteral("bigobj")));
    if (!form->serialid->isHidden())
        form->serialid->setText(node.attribute(QStringLiteral("obj")));
    if (!form->para->isHidden())
        form->para->setText(node.attribute(QStringLiteral("para")));
    return true;
}

// ---- saving and leaving -----------------------------------------------------

void ZvTeacherDialog::showMessage(int code)
{
    TZVpageclass *context = examPage() ? examPage()->pagecontext : nullptr;
    if (context && context->messageDialog)
        context->messageDialog->showcodemessage(code, QString(), false, 0, 0);
}

// A failed save: the message over the minimised dialog, then the dialog
// again with its lists.
void ZvTeacherDialog::failSave(int code)
{
    showMinimized();
    showMessage(code);
    showNormal();
    TZVpageclass *context = examPage() ? examPage()->pagecontext : nullptr;
    if (context && context->progressDialog)
        context->progressDialog->hide();
}

void ZvTeacherDialog::leave()
{
    removeEventFilter(this);
    ZvExamWebPage *web = examPage();
    if (!web)
        return;
    if (web->mainWindow)
        web->mainWindow->setVisible(true);
    if (web->pagecontext) {
        if (web->pagecontext->progressDialog)
            web->pagecontext->progressDialog->hide();
        web->pagecontext->createnewprodlg();
    }
}

void ZvTeacherDialog::on_closeform_clicked()
{
    zvGuardedVoid(kClass, "on_closeform_clicked", [&] {
        ZvExamWebPage *web = examPage();
        if (!web)
            return;
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        hide();
        Tprogressview *progress = web->pagecontext ? web->pagecontext->progressDialog : nullptr;
        auto step = [&](int value, const QString &text) {
            if (progress)
                progress->updateprocess(value, text);
        };
        if (progress)
            progress->inidata();
        callComponent("closedoc(const QString&)", QString());

        QWebFrame *frame = web->mainFrame();
        if (frame->evaluateJavaScript(QStringLiteral("typeof(getroletype)")).toString() == QLatin1String("function")) {
            const QString role = frame->evaluateJavaScript(QStringLiteral("getroletype()")).toString();
            if (!role.isEmpty() && role != QLatin1String("author")) {
                callComponent("freemodel(const QString&)", QString());
                leave();
                showMessage(NotAuthorCode);
                return;
            }
        }

        step(10, QStringLiteral("压缩数据"));
        const QString packed = callComponent("dirtostr(const QString&)", QString());
        if (packed == QLatin1String("+ERROR"))
            return failSave(203);

        QString body = form->tigantextEdit->document()->toHtml();
        const int b = body.indexOf(QLatin1String("<body"));
        const int e = body.lastIndexOf(QLatin1String("</body>"));
        if (b >= 1 && e - b >= 2)
            body = body.mid(b, e - b + 7);
        web->questionContent = body;
        tasses->msg.clear();
        web->modelText = tasses->listtoxmlstr();

        QString answer;
        step(10, QStringLiteral("上传题目内容"));
        if (!web->getjsvalue(QStringLiteral("putQuestionContent()"), answer))
            return failSave(106);
        step(10, QStringLiteral("获取上传作答文档URL"));
        QString address;
        if (!web->getjsvalue(QStringLiteral("getStandardDocDUploadInfo()"), address) || address.isEmpty())
            return failSave(109);
        step(40, QStringLiteral("上传作答内容"));
        const QString target = frame->url().resolved(QUrl(address + QStringLiteral("&filename=word.txt"))).toString();
        const QString reply = commonInstance->synchronizationpostidle(target, packed.toLatin1(), UploadIdleMs);
        if (!reply.startsWith(QLatin1String("OK")) && !reply.startsWith(QLatin1String("+OK")))
            return failSave(113);
        step(40, QStringLiteral("上传XML文件"));
        if (!web->getjsvalue(QStringLiteral("putRUDFile()"), answer))
            return failSave(111);
        callComponent("freemodel(const QString&)", QString());
        frame->evaluateJavaScript(QStringLiteral("success(1)"));
        leave();
    });
}

void ZvTeacherDialog::on_closelibbtn_clicked()
{
    zvGuardedVoid(kClass, "on_closelibbtn_clicked", [&] {
        hide();
        ZvExamWebPage *web = examPage();
        if (!web)
            return;
        Tprogressview *progress = web->pagecontext ? web->pagecontext->progressDialog : nullptr;
        if (progress)
            progress->inidata();
        web->modelText = tasses->listtoxmlstr();
        if (progress)
            progress->updateprocess(40, QStringLiteral("上传XML文件"));
        QString answer;
        if (!web->getjsvalue(QStringLiteral("putRUDFile()"), answer))
            return failSave(111);
        if (libroomdlg)
            libroomdlg->setVisible(false);
        if (web->mainWindow)
            web->mainWindow->setVisible(true);
        if (progress)
            progress->hide();
        if (web->pagecontext)
            web->pagecontext->createnewprodlg();
    });
}

void ZvTeacherDialog::on_closeform_3_clicked()
{
    zvGuardedVoid(kClass, "on_closeform_3_clicked", [&] {
        if (!examPage())
            return;
        hide();
        callComponent("closedoc(const QString&)", QString());
        if (libroomdlg)
            libroomdlg->setVisible(false);
        leave();
    });
}

void ZvTeacherDialog::on_closeform_2_clicked()
{
    on_closeform_3_clicked();
}

void ZvTeacherDialog::on_pushButton_clicked()
{
    zvGuardedVoid(kClass, "on_pushButton_clicked", [&] {
        form->tableWidget->setRowCount(0);
        form->tableWidgetdaan->setRowCount(0);
        callComponent("closedoc(const QString&)", QString());
        callComponent("dirtostr(const QString&)", QString());
        callComponent("freemodel(const QString&)", QString());
        ZvExamWebPage *web = examPage();
        if (web && web->pagecontext && web->pagecontext->progressDialog)
            web->pagecontext->progressDialog->hide();
        if (web && web->mainWindow)
            web->mainWindow->setVisible(true);
        close();
    });
}

void ZvTeacherDialog::closeEvent(QCloseEvent *event)
{
    TZVpageclass *context = examPage() ? examPage()->pagecontext : nullptr;
    showMessage(10);
    if (!context || !context->messageDialog || context->messageDialog->retstr != QLatin1String("ok")) {
        event->ignore();
        return;
    }
    callComponent("closedoc(const QString&)", QString());
    if (examPage() && examPage()->mainWindow)
        examPage()->mainWindow->setVisible(true);
    event->accept();
}
