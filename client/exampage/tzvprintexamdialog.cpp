#include "tzvprintexamdialog.h"

#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QPrinter>
#include <QTextDocument>

namespace {

TZvprintexamDialog::Factory printFactory = nullptr;

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// One table row per field of a record: attributes, then child elements (a
// child with children of its own shows their text).
QString recordTable(const QDomElement &record)
{
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">");
    const QDomNamedNodeMap attributes = record.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        html += QStringLiteral("<tr><td width=\"30%\">") + escaped(attribute.name()) + QStringLiteral("</td><td>")
                + escaped(attribute.value()) + QStringLiteral("</td></tr>");
    }
    for (QDomElement field = record.firstChildElement(); !field.isNull(); field = field.nextSiblingElement())
        html += QStringLiteral("<tr><td width=\"30%\">") + escaped(field.tagName()) + QStringLiteral("</td><td>")
                + escaped(field.text()) + QStringLiteral("</td></tr>");
    if (attributes.isEmpty() && record.firstChildElement().isNull())
        html += QStringLiteral("<tr><td>") + escaped(record.tagName()) + QStringLiteral("</td><td>")
                + escaped(record.text()) + QStringLiteral("</td></tr>");
    return html + QStringLiteral("</table><br/>");
}

} // namespace

TZvprintexamDialog::TZvprintexamDialog(QWidget *parent)
    : QDialog(parent)
{
}

void TZvprintexamDialog::setFactory(Factory factory)
{
    printFactory = factory;
}

TZvprintexamDialog *TZvprintexamDialog::create(QWidget *parent)
{
    return printFactory ? printFactory(parent) : new TZvprintexamDialog(parent);
}

QString TZvprintexamDialog::outputFolder()
{
    return appPath + QStringLiteral("print/");
}

QString TZvprintexamDialog::documentHtml(const QString &title, const QString &xml)
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"/></head><body><h2 align=\"center\">")
                   + escaped(title) + QStringLiteral("</h2>");
    QDomDocument document;
    if (!document.setContent(xml)) {
        html += QStringLiteral("<p>") + escaped(xml) + QStringLiteral("</p>");
    } else {
        const QDomElement root = document.documentElement();
        if (root.firstChildElement().isNull())
            html += recordTable(root);
        for (QDomElement record = root.firstChildElement(); !record.isNull(); record = record.nextSiblingElement())
            html += recordTable(record);
    }
    return html + QStringLiteral("</body></html>");
}

bool TZvprintexamDialog::printDocument(const QString &kind, const QString &title, const QString &xml)
{
    return zvGuarded("TZvprintexamDialog", qPrintable(kind + QStringLiteral("()")), false, [&] {
        lastFile.clear();
        const QString folder = outputFolder();
        if (!QDir().mkpath(folder))
            return false;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        QString path = folder + kind + QLatin1Char('-') + stamp + QStringLiteral(".pdf");
        for (int n = 1; QFileInfo::exists(path); ++n)
            path = folder + kind + QLatin1Char('-') + stamp + QLatin1Char('-') + QString::number(n)
                   + QStringLiteral(".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setDocName(title);
        QTextDocument document;
        document.setHtml(documentHtml(title, xml));
        document.print(&printer);
        if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
            return false;
        lastFile = path;
        return true;
    });
}

void TZvprintexamDialog::printbukao(const QString &xml)
{
    printDocument(QStringLiteral("printbukao"), QStringLiteral("补考申请表"), xml);
}

void TZvprintexamDialog::printexamroom(const QString &xml)
{
    printDocument(QStringLiteral("printexamroom"), QStringLiteral("考点申请表"), xml);
}

void TZvprintexamDialog::printpasswdhtml(const QString &xml)
{
    printDocument(QStringLiteral("printpasswdhtml"), QStringLiteral("考生登录密码"), xml);
}

void TZvprintexamDialog::Printstudent(const QString &xml)
{
    printDocument(QStringLiteral("Printstudent"), QStringLiteral("准考证"), xml);
}
