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
// c:/myexam/.
//
// Answering a question (a document named relative to the exam drive's doc
// folder, "x:\\doc\\"): opendoc mode 3 lays the work folder's "doc" out as
// x:/doc and, for our task programs (zvip 26, zvwrite 25, zvie 12), starts
// the program, which writes its answer file there; fileisused and
// appisvisible answer whether it still runs; closedoc and freemodel end it.
// A started program is recorded (ZvTasks) so that the client's supervisor
// or the next client ends it should the client itself not. x:/zvdoc.owner
// names the candidate and question (getusercode's code and key) whose
// document x:/doc holds from the opening until the question is ended
// (closedoc, freemodel, mode 6); an opening of that same question while the
// mark stands (the client ended in between) keeps x:/doc as it is.
// Mode 4 reads the document for assessment; loadcommitxml answers the rules
// from it, getcommitxmlvalue hands them back (empty when no document was
// read: the caller opens and assesses it); dirtostr packs x:/doc. A task
// program is installed when it lies beside this library or in its own
// program folder beside this library's folder.
//
// Calls may come from several threads: each call runs under the object's lock.
#pragma once

#include "zvanswerdocument.h"

#include <QMutex>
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
    // empty here. The second argument names the question.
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
    // The teacher's parameter fields for a knowledge category: element doc
    // with one element per field (name, value, visible). Our task programs'
    // values are named by a parameter only: 参数 shows, chapter and serial
    // number are hidden.
    Q_INVOKABLE QString setobj(const int &category);
    // The position of the object selected in the open document: one element
    // with bigobj, obj and para. Our task programs have no selection: all
    // three are empty.
    Q_INVOKABLE QString getpara(const int &category);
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

    // The answering side of an operation question (see above).
    Q_INVOKABLE QString loadcommitxml(const QString &xml, const QString &mode);
    Q_INVOKABLE QString getcommitxmlvalue();
    // "" packs x:/doc, or the folder of the author's document that opendoc
    // modes 1 and 2 opened (the packed text, "+ERROR" on failure); "5" ends the
    // packing ("+OK"); a folder (a drive path inside c:/myexam/) is packed
    // as it is, "+ERROR" when it is outside, missing or cannot be read.
    Q_INVOKABLE QString dirtostr(const QString &mode);
    // "+OK" when the task program of the application named by init is installed.
    Q_INVOKABLE QString checkapp();
    // The environment-test rules: here the Base64 text of their UTF-8 XML.
    Q_INVOKABLE QString unzipstr(const QString text);
    Q_INVOKABLE QString appisvisible();
    Q_INVOKABLE QString zvshowwindow();
    Q_INVOKABLE QString getdocname();
    Q_INVOKABLE QString setautoopendoc(const int &mode);
    // The component keeps no object-store content: always empty.
    Q_INVOKABLE QString getfile(const QString &url);
    // "true" while the question's task program runs, else "false".
    Q_INVOKABLE QString fileisused(const QString &name);

    // The installed task program of an application, empty when none.
    static QString taskProgram(int appid);

private:
    QString workPath(const QString &below, bool create) const;
    QString examDocument(const QString &name) const;
    bool taskRunning() const;
    void endTask();
    QString workDocument(const QString &name) const;
    // The mark beside x:/doc naming the candidate and the question whose
    // unfinished document it holds ("" for none).
    static QString docOwnerPath();
    QString docOwner() const;
    void setDocOwner(const QString &owner);
    // Drops the mark when it names this object's question.
    void releaseDoc();

    int m_appid = 0;
    QString m_appname;
    QString m_work; // "<code>/<folder id>" below the work root, empty before getusercode
    QString m_owner; // "<code>\n<question>" of getusercode, empty without a question
    ZvAnswerDocument m_document;
    QString m_docname;  // the document named to opendoc
    QString m_authorFolder; // the folder of an author's document (opendoc modes 1, 2)
    QString m_rules;    // of loadcommitxml
    QString m_answered; // the rules with their values
    qint64 m_taskPid = 0;
    int m_autoopen = 0;
    mutable QRecursiveMutex m_lock;
};
