// The answer documents of our task programs as the scoring component reads
// them. Each readable document becomes one XML view in which a rule's
// parameter names the value:
//
//   zvip (application 26), doc/answer.xml: <data><ipset> with the leaves
//     Ipaddress, mask, gateway, firstdns, twodns, taken by position as zvip
//     itself reads them;
//   the typing library (application 25), answer.xml or 1.txt:
//     <data><zvtype Correct="typed text"/>, the file form decoded;
//   zvwrite (application 25), answer.da: its decrypted document
//     <data><resource/><answer/><minute/><correct/>;
//   zvie (application 12), doc/answer.xml, GB2312 text: its six sections taken
//     by position as zvie takes them and named zvsetting, zvcollection,
//     zvseach, zvhistory, zvemail and zvinbox whatever their names in the
//     file ("zvsetting/homepage/@homepage", "zvemail/email/@theremail",
//     "zvseach/seach/@name", "zvinbox/email/@inbox"); a path that meets
//     several entries (history, searches, favourites) yields each of them.
//
// A parameter is an element path below the root ("ipset/mask"; the root's own
// name may lead), optionally ending in "@attribute" ("zvtype/@Correct"), or a
// bare name: the first element of that name, else the first attribute of that
// name. Names compare without case. The office documents are not readable
// here.
//
// The typing library's file form, as our hosts of the library write it, is the
// encryption library's cipher text of the Base64 of the text's UTF-8 bytes,
// keyed with the component key (the same form zvwrite's answer.da has).
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QStringList>

namespace ZvAnswerApp {
constexpr int Browser = 12;
constexpr int Typing = 25;
constexpr int NetworkSettings = 26;
} // namespace ZvAnswerApp

class ZvAnswerDocument
{
public:
    // The largest answer document read (answer files are a few kilobytes).
    static constexpr qint64 MaxDocumentBytes = 16 * 1024 * 1024;

    // Reads the document at path as application appid writes it; false (and
    // nothing kept) when the application has no document readable here or the
    // file is not one.
    bool load(int appid, const QString &path, const QByteArray &key);
    void clear() { m_view = QDomDocument(); }
    bool isOpen() const { return !m_view.isNull(); }

    // The value at a rule's parameter; empty when the document has none there.
    QString value(const QString &parameter) const;
    // Every value at a rule's parameter, in document order: each element the
    // path meets at every step counts.
    QStringList values(const QString &parameter) const;

private:
    bool readNetworkSettings(const QByteArray &bytes);
    bool readBrowserAnswer(const QByteArray &bytes);
    bool readTypingAnswer(const QByteArray &bytes, const QByteArray &key);
    bool readTypingWork(const QByteArray &bytes, const QByteArray &key);
    bool readTypingProgram(const QByteArray &bytes, const QByteArray &key);
    void setTypedText(const QString &text);

    QDomDocument m_view;
};
