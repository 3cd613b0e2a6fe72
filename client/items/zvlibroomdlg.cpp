#include "zvlibroomdlg.h"

#include "tenglishcheck.h"
#include "zvclicktoflash.h"
#include "zvcrashguard.h"
#include "zvexamwebpage.h"
#include "zvwebview.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QSaveFile>
#include <QGroupBox>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebHistory>

#include <cmath>

namespace {
const char kClass[] = "TZVLibroomdlg";
} // namespace

ZvLibroomdlg::ZvLibroomdlg(QWidget *parent)
    : TZVLibroomdlg(parent)
{
    // The least form's layout gives way to the window's own form.
    delete layout();
    setObjectName(QStringLiteral("TZVLibroomdlg"));
    resize(915, 590);
    setMinimumSize(915, 570);
    setMaximumSize(915, 590);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(3);
    verticalLayout->setContentsMargins(3, 3, 3, 3);
    groupBox1 = new QGroupBox(this);
    groupBox1->setObjectName(QStringLiteral("groupBox1"));
    verticalLayout_2 = new QVBoxLayout(groupBox1);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    libpage_groupbox = new QGroupBox(groupBox1);
    libpage_groupbox->setObjectName(QStringLiteral("libpage_groupbox"));
    verticalLayout_2->addWidget(libpage_groupbox);
    verticalLayout->addWidget(groupBox1);
    setWindowTitle(QStringLiteral("Dialog"));
    // Placed by geometry in its box.
    webview->setParent(libpage_groupbox);
    webview->setContextMenuPolicy(Qt::NoContextMenu);
    webview->show();
}

ZvLibroomdlg::~ZvLibroomdlg() = default;

ZvExamWebPage *ZvLibroomdlg::itemPage() const
{
    return qobject_cast<ZvExamWebPage *>(webview->page());
}

void ZvLibroomdlg::openlibpage()
{
    zvGuardedVoid(kClass, "openlibpage", [&] {
        webview->libdialog = this;
        // At the top left of the screen, clear of the student panel beside it.
        const bool english = libkind == QLatin1String("english");
        setWindowTitle(english ? QStringLiteral("口语练习") : QStringLiteral("实验操作"));
        setFixedSize(ZvItemPlaces::itemSize(libkind));
        move(places().item);
        webview->setGeometry(0, 0, 960, english ? 620 : 600);
        webview->triggerPageAction(QWebPage::Stop);
        webview->history()->clear();
        disconnect(webview, &QWebView::loadFinished, this, &TZVLibroomdlg::loaded);
        connect(webview, &QWebView::loadFinished, this, &TZVLibroomdlg::loaded);
        webview->load(QUrl(pageurl));
    });
}

void ZvLibroomdlg::loaded(bool)
{
    zvGuardedVoid(kClass, "loaded", [&] {
        showNormal();
        // The requirement stays in front where the two must overlap.
        if (studentdialog && studentdialog->isVisible())
            studentdialog->raise();
        if (currentflash)
            currentflash->ensurePluginVisible();
    });
}

void ZvLibroomdlg::loadobject()
{
    zvGuardedVoid(kClass, "loadobject", [&] {
        webview->page()->currentFrame()->addToJavaScriptWindowObject(QStringLiteral("zvplus"), this);
    });
}

QString ZvLibroomdlg::knowledgecontent()
{
    return zvGuarded(kClass, "knowledgecontent", QString(), [&] {
        QDomDocument knowledge;
        knowledge.setContent(knowledgexml);
        const QDomElement first = knowledge.documentElement().firstChild().toElement();
        const QString libname = first.attribute(QStringLiteral("libname"));
        QDomDocument doc;
        doc.setContent(QStringLiteral("<doc></doc>"));
        QDomElement root = doc.documentElement();
        QDomNode child = first.firstChild();
        if (!child.isNull()) {
            child = doc.importNode(child, true);
            root.appendChild(child);
            if (child.isElement())
                child.toElement().setAttribute(QStringLiteral("name"), libname);
        }
        root.setAttribute(QStringLiteral("name"), libname);
        return doc.toString(1);
    });
}

void ZvLibroomdlg::startSound()
{
    zvGuardedVoid(kClass, "startSound", [&] {
        if (currentflash)
            currentflash->SoundCtrol(1);
        // Ends a recording, deletes the item's old take and records anew
        // (under the exam folder's wav/ only).
        TZVLibroomdlg::startSound();
    });
}

void ZvLibroomdlg::StopSound(QString mode)
{
    zvGuardedVoid(kClass, "StopSound", [&] {
        recognizedtext = QStringLiteral("未识别到！");
        TZVLibroomdlg::StopSound(mode);
        if (ZvExamWebPage *page = itemPage())
            page->stoprecordarg = mode;
        if (currentflash)
            currentflash->SoundCtrol(2);
        getrecognizer();
    });
}

void ZvLibroomdlg::getrecognizer()
{
    zvGuardedVoid(kClass, "getrecognizer", [&] {
        if (currentflash)
            currentflash->SoundCtrol(6);
    });
}

QString ZvLibroomdlg::htmlbase64()
{
    return QString::fromLatin1(itemhtml.toUtf8().toBase64());
}

float ZvLibroomdlg::pagecurrenttime()
{
    return zvGuarded(kClass, "pagecurrenttime", 0.0f, [&] {
        const QVariant value = webview->page()->mainFrame()->evaluateJavaScript(QStringLiteral("getCurrentTime()"));
        bool ok = false;
        const float time = value.toFloat(&ok);
        return ok ? time : 0.0f;
    });
}

QString ZvLibroomdlg::controlxml(int mode)
{
    return zvGuarded(kClass, "controlxml", QString(), [&] {
        struct Control {
            const char *name;
            const char *value;
            const char *visible;
        };
        static const Control forms[2][6] = {
            {{"biglb", "", "false"},
             {"bigedit", "", "false"},
             {"orderlb", "", "false"},
             {"orderedit", "", "false"},
             {"paralb", "说   明", "True"},
             {"paraedit", "", "True"}},
            {{"biglb", "说   明", "True"},
             {"bigedit", "", "True"},
             {"orderlb", "参   数", "True"},
             {"orderedit", "", "True"},
             {"paralb", "答   案", "True"},
             {"paraedit", "", "True"}},
        };
        // Written by hand: the attributes keep their order (name, value,
        // visible), which the DOM's own writer does not promise.
        QString text = QStringLiteral("<doc>\n");
        for (const Control &control : forms[mode == 2 ? 1 : 0])
            text += QStringLiteral(" <control name=\"%1\" value=\"%2\" visible=\"%3\"/>\n")
                        .arg(QString::fromUtf8(control.name), QString::fromUtf8(control.value),
                             QString::fromUtf8(control.visible));
        text += QStringLiteral("</doc>\n");
        recorddoc.clear();
        recorddoc.setContent(text);
        recordnode = recorddoc.documentElement();
        return text;
    });
}

namespace {

// The root's point container: its seventh child when it has exactly seven,
// else its fifth; null when it has fewer than five.
QDomNode pointContainer(const QDomElement &root)
{
    const QDomNodeList children = root.childNodes();
    if (children.count() < 5)
        return QDomNode();
    return children.at(children.count() == 7 ? 6 : 4);
}

// The record entry's verdict, as the student and the teacher forms word it.
QString verdict(const QDomElement &entry, const char *helped)
{
    if (entry.attribute(QStringLiteral("overed")) != QLatin1String("true"))
        return QStringLiteral("未操作完成");
    if (entry.attribute(QStringLiteral("helped")) == QLatin1String("true"))
        return QString::fromUtf8(helped);
    return QStringLiteral("操作正确");
}

// The first record entry whose "id" is id; null for none.
QDomElement recordEntry(const QDomNode &section, const QString &id)
{
    for (QDomElement entry = section.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        if (entry.attribute(QStringLiteral("id")) == id)
            return entry;
    }
    return QDomElement();
}

const int kRecordSlot = 16; // the point's child that keeps the record answer

} // namespace

void ZvLibroomdlg::SetValuetoNode(QDomNode node, QString text, QDomDocument doc)
{
    zvGuardedVoid(kClass, "SetValuetoNode", [&] {
        if (node.isNull())
            return;
        if (!node.hasChildNodes())
            node.appendChild(doc.createTextNode(text));
        else
            node.firstChild().setNodeValue(text);
    });
}

void ZvLibroomdlg::readRecord()
{
    recorddoc.clear();
    recorddoc.setContent(currentflash ? currentflash->getflashresult() : QString());
    recordnode = recorddoc.documentElement().firstChild();
}

QString ZvLibroomdlg::stuassessdoc(const QString &assessxml)
{
    return zvGuarded(kClass, "stuassessdoc", assessxml, [&] {
        QDomDocument doc;
        if (!doc.setContent(assessxml))
            return assessxml;
        const QDomNode container = pointContainer(doc.documentElement());
        if (container.isNull())
            return assessxml;
        readRecord();
        const QString section = recordnode.toElement().attribute(QStringLiteral("id"));
        for (QDomNode point = container.firstChild(); !point.isNull(); point = point.nextSibling()) {
            QString sectionId, itemId, parameter;
            QDomElement value;
            for (QDomElement child = point.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
                const QString name = child.tagName();
                if (name == QLatin1String("sectionID"))
                    sectionId = child.text();
                else if (name == QLatin1String("itemID"))
                    itemId = child.text();
                else if (name == QLatin1String("value"))
                    value = child;
                else if (name == QLatin1String("parameter"))
                    parameter = child.text();
            }
            if (itemId == QLatin1String("1") && sectionId == QLatin1String("2")) {
                if (!studentdialog)
                    continue;
                QString answer;
                QMetaObject::invokeMethod(studentdialog, "Getrecordanswer", Qt::DirectConnection,
                                          Q_RETURN_ARG(QString, answer), Q_ARG(QString, parameter));
                recordanswer = answer;
                SetValuetoNode(value, recordanswer, doc);
                const int count = point.childNodes().count();
                if (count == kRecordSlot)
                    SetValuetoNode(point.appendChild(doc.createElement(QStringLiteral("llkvalue"))), recordanswer, doc);
                else if (count > kRecordSlot)
                    SetValuetoNode(point.childNodes().at(kRecordSlot), recordanswer, doc);
                continue;
            }
            if (value.isNull() || value.text().contains(QStringLiteral("操作正确")) || section != sectionId)
                continue;
            const QDomElement entry = recordEntry(recordnode, itemId);
            if (!entry.isNull())
                SetValuetoNode(value, verdict(entry, "操作正确,但在帮助下完成"), doc);
        }
        assessmap.insert(itemname, doc.toString(1));
        for (QDomNode point = container.firstChild(); !point.isNull(); point = point.nextSibling()) {
            if (point.childNodes().count() == kRecordSlot + 1)
                point.removeChild(point.childNodes().at(kRecordSlot));
        }
        return doc.toString(1);
    });
}

QString ZvLibroomdlg::teacherrecordcheck(QDomDocument doc)
{
    return zvGuarded(kClass, "teacherrecordcheck", QString(), [&] {
        const QDomElement root = doc.documentElement();
        readRecord();
        for (QDomElement entry = root.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
            if (entry.attribute(QStringLiteral("objectname")) == QStringLiteral("实验记录")
                && role != QLatin1String("teacher")) {
                recordanswer.clear();
                entry.setAttribute(QStringLiteral("value"), QString());
                entry.setAttribute(QStringLiteral("extend"), QString());
                continue;
            }
            entry.setAttribute(QStringLiteral("value"), QStringLiteral("0"));
            const QDomElement record = recordEntry(recordnode, entry.attribute(QStringLiteral("id")));
            if (!record.isNull())
                entry.setAttribute(QStringLiteral("value"), verdict(record, "未独立完成"));
        }
        return doc.toString(1);
    });
}

void ZvLibroomdlg::GetrecordselectorFromassessxml(QString assessxml)
{
    zvGuardedVoid(kClass, "GetrecordselectorFromassessxml", [&] {
        QDomDocument doc;
        doc.setContent(assessxml);
        const QDomNode container = pointContainer(doc.documentElement());
        for (QDomNode point = container.firstChild(); !point.isNull(); point = point.nextSibling()) {
            const QDomNodeList children = point.childNodes();
            if (children.at(5).toElement().text() != QStringLiteral("实验记录"))
                continue;
            recordselector = children.at(11).toElement().text();
            recordanswer = children.at(8).toElement().text().remove(QStringLiteral("AA-") + recordselector);
            return;
        }
    });
}

namespace {

// knowledgexml with its first child dropped and the sentences of its new
// second child joined into a "node" of its new first child.
QString joinedKnowledge(const QString &knowledgexml)
{
    QDomDocument doc;
    doc.setContent(knowledgexml);
    QDomElement root = doc.documentElement();
    root.removeChild(root.firstChild());
    QString joined;
    for (QDomNode s = root.firstChild().nextSibling().firstChild(); !s.isNull(); s = s.nextSibling())
        joined += s.isElement() ? s.toElement().text() : s.nodeValue();
    QDomNode first = root.firstChild();
    first.firstChild().setNodeValue(QString());
    QDomElement node = doc.createElement(QStringLiteral("node"));
    node.appendChild(doc.createTextNode(joined));
    first.appendChild(node);
    return doc.toString(1);
}

// A share as a whole percentage, an exact half going to the even neighbour.
QString percent(double share)
{
    return QString::number(qint64(std::nearbyint(share * 100.0)));
}

void setText(QDomElement element, const QString &text)
{
    if (element.hasChildNodes())
        element.firstChild().setNodeValue(text);
    else
        element.appendChild(element.ownerDocument().createTextNode(text));
}

} // namespace

QString ZvLibroomdlg::stuenglishassessdoc(const QString &assessxml)
{
    return zvGuarded(kClass, "stuenglishassessdoc", assessxml, [&] {
        const QString wav = soundFilePath(itemname);
        if (!wav.isEmpty()) {
            QDir().mkpath(QFileInfo(wav).absolutePath());
            QSaveFile text(wav.left(wav.size() - 4) + QStringLiteral(".txt"));
            if (text.open(QIODevice::WriteOnly)) {
                text.write(recognizedtext.toUtf8());
                text.commit();
            }
        }
        QDomDocument doc;
        if (!doc.setContent(assessxml) || doc.documentElement().childNodes().count() < 5)
            return assessxml;
        const float t = pagecurrenttime();
        double sr = 0.0;
        double wr = 0.0;
        float fluency = 0.0f;
        if (recognizedtext != QLatin1String("none")) {
            knowledgexml = joinedKnowledge(knowledgexml);
            Tenglishcheck check;
            const QString html = check.comparetext(knowledgexml, recognizedtext);
            itemhtml += QStringLiteral("<div id=\"defaulttigan\">") + html + QStringLiteral("</div>");
            check.getratios(sr, wr);
            QString fluencyText = QStringLiteral("100");
            fluency = 1.0f;
            if (soundtime < t) {
                fluency = soundtime / t;
                fluencyText = QString::number(double(fluency * 100.0f), 'g', 6);
            }
            itemhtml.replace(QStringLiteral("流畅度值"), fluencyText);
            // Each figure shows the share its rate weighs below: 完整度 the
            // words read, 发音准确度 the sentences read whole.
            itemhtml.replace(QStringLiteral("完整度值"), percent(wr));
            itemhtml.replace(QStringLiteral("发音准确度值"), percent(sr));
        }
        QString description;
        const QDomNode entries = doc.documentElement().childNodes().at(4);
        for (QDomElement entry = entries.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
            double weight = 0.1;
            for (QDomElement child = entry.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
                const QString name = child.tagName();
                if (name == QLatin1String("itemDescription")) {
                    description = child.text();
                } else if (name == QLatin1String("weight")) {
                    weight = child.text().toFloat();
                } else if (name == QLatin1String("value")) {
                    setText(child, QStringLiteral("1"));
                } else if (name == QLatin1String("rate")) {
                    QString rate = QStringLiteral("0");
                    if (description == QStringLiteral("发音准确度")) {
                        qDebug() << "Integrity:" << sr;
                        rate = QString::number(weight * sr / 100.0, 'f', 2);
                    } else if (description == QStringLiteral("完整度")) {
                        qDebug() << "percent:" << wr;
                        rate = QString::number(weight * wr / 100.0, 'f', 2);
                    } else if (description == QStringLiteral("流畅度")) {
                        rate = QString::number(double(fluency) * weight / 1000.0, 'f', 2);
                    }
                    setText(child, rate);
                }
            }
        }
        return doc.toString(1);
    });
}
