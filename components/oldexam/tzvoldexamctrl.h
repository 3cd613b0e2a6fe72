// The older exam control, created through DllGetClassObject with
// ZvClassIds::ZvOldExam or its ProgID and called by signature.
//
// The exam client's legacy bridge hands it paths inside the exam folder
// c:/myexam (drive paths, or local paths already mapped through the drive
// layer); the control checks every path again and refuses anything that
// leaves the folder. "openfile" opens no application here: it answers "OK"
// for a document that exists in the folder and remembers it until
// "closefile". "spawn" and the service methods start nothing and only log one
// line. Packed folder texts are zvdirdata's. An object is used by one thread
// at a time (the client's GUI thread).
#pragma once

#include <QObject>
#include <QString>

class TZVOldExamCtrl : public QObject
{
    Q_OBJECT
public:
    // Library instance.
    Q_INVOKABLE QString regcom(const QString &path);
    // "OK" when fileName is a file in the exam folder, else an error text.
    Q_INVOKABLE QString openfile(const QString &fileName, const QString &browser, const QString &saver);
    Q_INVOKABLE QString restorywindows(const QString &fileName);
    Q_INVOKABLE QString closefile();

    // Forwarded methods (ProgID instance).
    // The file's text (UTF-8), "" when it cannot be read.
    Q_INVOKABLE QString readFile(const QString &fileName);
    // The text of the last failure, "" when the last call succeeded.
    Q_INVOKABLE QString getLastError();
    // The folder packed into one text, "" on failure.
    Q_INVOKABLE QString importFolder(const QString &folderName);
    Q_INVOKABLE void spawn(const QString &a, const QString &b, const QString &c, const int &d, const QString &e,
                           const int &f);
    // Removes everything inside the folder (the folder stays).
    Q_INVOKABLE void emptyFolder(const QString &folderName);
    Q_INVOKABLE bool folderExist(const QString &folderName);
    Q_INVOKABLE void createFolder(const QString &folderName);
    Q_INVOKABLE void writeFile(const QString &fileName, const QString &fileContent);
    // Unpacks a packed folder text into the folder.
    Q_INVOKABLE void exportFolder(const QString &folderName, const QString &folderContent);
    // The UTF-8 text zlib-compressed as Base64, and back ("" when it does not
    // decode).
    Q_INVOKABLE QString compress(const QString &v);
    Q_INVOKABLE QString uncompress(const QString &v);
    Q_INVOKABLE void blockFiles(const QString &folderName, const QString &filesName);
    Q_INVOKABLE void showMsg(const QString &msg, const int &time);
    // The names of the files in the folder, sorted, separated by "|".
    Q_INVOKABLE QString getFilelist(const QString &folderName);
    Q_INVOKABLE void loginServices(const QString &ip, const QString &userName, const QString &userPwd);
    Q_INVOKABLE void showServices();
    Q_INVOKABLE void AboutBox();

    // The document "openfile" opened, "" when none.
    QString openDocument() const { return m_open; }

private:
    // The local path for name when it lies inside the exam folder (the
    // folder itself counts when folderItself), else "" with the error set.
    QString confined(const QString &name, bool folderItself);
    QString fail(const QString &why);

    QString m_error;
    QString m_open;
};
