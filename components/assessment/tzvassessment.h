// The assessment component's object, created through DllGetClassObject with
// ZvClassIds::Projectzvass and called by signature: its version, the text
// cipher of the central-service exchanges, the start and end of an
// application model, and the assessment of one answer document.
//
// One assessment: getusercode names the work folder
// c:/myexam/<code>/<folder id>/ (through the drive layer; both plain folder
// names), strtodir unpacks a packed folder text (zvdirdata) into it or into
// a folder below it, opendoc reads the answer document at a path inside
// c:/myexam/ as our task programs write it (ZvAnswerDocument of the scoring
// component), assessdoc answers every point of an assessment request with
// the value found in the document at the point's "para", closedoc closes
// the document. The component keeps no item materials, so getusercode
// answers nothing to unpack. A document it cannot read (office documents)
// opens with every value empty. Nothing is read or written outside
// c:/myexam/. An object is used by one thread at a time.
#pragma once

#include "zvanswerdocument.h"

#include <QObject>
#include <QString>

class TZVAssessment : public QObject
{
    Q_OBJECT
public:
    // The version text of the component.
    Q_INVOKABLE QString getdllversion(const QString &path);
    // key, then the Base64 text; answers the encrypted text ("" on failure).
    Q_INVOKABLE QString Encrydata(const QString &key, const QString &text);
    // key, then the encrypted text; answers the Base64 text ("" on failure).
    Q_INVOKABLE QString Decrydata(const QString &key, const QString &text);
    // Names the application an assessment works with; "OK" when usable.
    Q_INVOKABLE QString init(const int &appid, const QString &name, const QString &comstr,
                             const QString &windowclass, const QString &regcommand, const QString &wintitle);
    // The same without the window title, as the server's wrapper calls it.
    Q_INVOKABLE QString init(const int &appid, const QString &name, const QString &comstr,
                             const QString &windowclass, const QString &regcommand);
    // Names the work folder; answers the packed material to unpack: always
    // empty here. The second argument is not used.
    Q_INVOKABLE QString getusercode(const QString &code, QString &key, QString folder);
    // Unpacks text into the work folder (target empty), a folder below it
    // (a relative target) or a folder inside c:/myexam/ (a drive path);
    // "+OK" or "+ERROR".
    Q_INVOKABLE QString strtodir(const QString &target, const QString &text);
    // Modes 1 to 4 open the document at path: "+OK", or "+ERROR" when there
    // is no such file inside c:/myexam/; mode 6 abandons it ("+OK").
    Q_INVOKABLE QString opendoc(const QString &path, const int &appid, const int &mode);
    Q_INVOKABLE QString closedoc(const QString &mode);
    // The request (points as child elements of its root, attribute "para")
    // with the attribute "value" of every point set from the open document;
    // "+ERROR" when the request does not parse.
    Q_INVOKABLE QString assessdoc(const QString &request);
    Q_INVOKABLE QString freemodel(const QString &mode);
    // Starts a program by name; "explorer" (the Windows shell) has no
    // meaning here and only logs one line.
    Q_INVOKABLE QString qtrundos(const QString &program);
    // "+OK" when host answers a TCP connection on port within 3 s, else "+ERROR".
    Q_INVOKABLE QString checkport(const int &port, const QString &host);
    // The on-screen keyboard and the application window do not exist here:
    // both only log one line.
    Q_INVOKABLE QString closekeyboard(const int &window);
    Q_INVOKABLE QString viewsoft();
    // The machine description as given (the stand-in reads no hardware).
    Q_INVOKABLE QString getpcinformation(const QString &mode, const QString &machine, const QString &extra);
    // The indicator text of the page, answered unchanged.
    Q_INVOKABLE QString readHardwareIndicator(const QString &text);
    // One file of the client update package: target receives the source's
    // size as 4 bytes little-endian, then its bytes as one zlib stream.
    // "ERR" when the source cannot be read or the target not written; paths
    // may use "\\" as separator.
    Q_INVOKABLE QString CompressionStream(const QString &source, const QString &target);
    // The folder packed into one text (zvdirdata); empty on failure.
    Q_INVOKABLE QString ldirtostr(const QString &folder);
    // Whether a document is in use: an empty name asks for the document
    // that opendoc opened for answering; a name (a file name, or a path with
    // "\\" or "/") asks whether that document is the open one.
    Q_INVOKABLE bool fileisused(const QString &name);

private:
    QString workPath(const QString &below, bool create) const;

    int m_appid = 0;
    QString m_appname;
    QString m_work; // "<code>/<folder id>" below the work root, empty before getusercode
    ZvAnswerDocument m_document;
    QString m_openPath; // local path of the document opened by opendoc, "" when none
};
