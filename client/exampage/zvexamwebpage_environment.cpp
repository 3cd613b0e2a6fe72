// The environment check and the machine information of the page.
#include "zvexamwebpage.h"

#include "mainwindow.h"
#include "tsoftversion.h"
#include "tzvopencommonobject.h"
#include "tzvpageclass.h"
#include "zvcommon.h"
#include "zvcomobject.h"
#include "zvcrashguard.h"
#include "zvneighbours.h"

#include <QDate>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDiskCache>
#include <QNetworkInterface>
#include <QWebHistory>

namespace {

const char ExamMark[] = "正在考试";

QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString fromBase64(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
}

int indexOfDescription(TSoftversion *list, const QString &description)
{
    for (int i = 0; list && i < list->softlist.size(); ++i) {
        if (list->softlist.at(i)->description.compare(description, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TSoftversion *copyRecord(const TSoftversion *from)
{
    auto *copy = new TSoftversion;
    copy->appid = from->appid;
    copy->name = from->name;
    copy->windowclass = from->windowclass;
    copy->comstr = from->comstr;
    copy->regcommand = from->regcommand;
    copy->modulename = from->modulename;
    copy->wintitle = from->wintitle;
    copy->appext = from->appext;
    copy->softtitle = from->softtitle;
    copy->description = from->description;
    return copy;
}

void clearList(TSoftversion *list)
{
    if (!list)
        return;
    qDeleteAll(list->softlist);
    list->softlist.clear();
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

QString ZvExamWebPage::Getlocalhostaddress()
{
    return zvGuarded("ZvWebPage", "Getlocalhostaddress", QString(), [&] {
        const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
                return address.toString();
        }
        return QStringLiteral("127.0.0.1");
    });
}

QString ZvExamWebPage::Getlocalhostmac()
{
    return zvGuarded("ZvWebPage", "Getlocalhostmac", QString(), [&] {
        const QString local = Getlocalhostaddress().trimmed();
        QString mac;
        bool found = false;
        for (const QNetworkInterface &face : QNetworkInterface::allInterfaces()) {
            mac = face.hardwareAddress();
            for (const QNetworkAddressEntry &entry : face.addressEntries()) {
                if (entry.ip().toString().trimmed() == local) {
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        return base64(mac);
    });
}

QString ZvExamWebPage::Gethostaddress()
{
    return zvGuarded("ZvWebPage", "Gethostaddress", QString(), [&] {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("rud"));
        doc.appendChild(root);
        for (const QNetworkInterface &face : QNetworkInterface::allInterfaces()) {
            QDomElement item = doc.createElement(QStringLiteral("item"));
            QDomElement hardware = doc.createElement(QStringLiteral("HardwareAddress"));
            hardware.appendChild(doc.createTextNode(face.hardwareAddress()));
            item.appendChild(hardware);
            const QList<QNetworkAddressEntry> entries = face.addressEntries();
            if (!entries.isEmpty()) {
                QDomElement address = doc.createElement(QStringLiteral("address"));
                address.appendChild(doc.createTextNode(entries.first().ip().toString().remove(QLatin1Char('%'))));
                item.appendChild(address);
            }
            root.appendChild(item);
        }
        return doc.toString(1);
    });
}

QString ZvExamWebPage::readHardwareEnvironment()
{
    return zvGuarded("ZvWebPage", "readHardwareEnvironment", QString(), [&] {
        if (mainWindow)
            mainWindow->hide();
        const QString machine = Gethostaddress();
        inipageclass();
        QString answer;
        // The component is driven on the worker's thread only.
        QMetaObject::invokeMethod(worker, [&answer, w = worker, machine] {
            if (w->assessComponent)
                answer = w->assessComponent
                             ->dynamicCall("getpcinformation(const QString&,const QString&,const QString&)",
                                           {QStringLiteral("0"), machine, QString()})
                             .toString();
        }, Qt::BlockingQueuedConnection);
        if (mainWindow)
            mainWindow->show();
        return answer.isEmpty() ? QString() : base64(answer);
    });
}

QString ZvExamWebPage::readHardwareIndicator(QString text)
{
    return zvGuarded("ZvWebPage", "readHardwareIndicator", QString(), [&] {
        const QString decoded = fromBase64(text);
        inipageclass();
        QString answer;
        QMetaObject::invokeMethod(worker, [&answer, w = worker, decoded] {
            if (w->assessComponent)
                answer = w->assessComponent->dynamicCall("readHardwareIndicator(const QString&)", {decoded}).toString();
        }, Qt::BlockingQueuedConnection);
        if (pagecontext && pagecontext->progressDialog)
            pagecontext->progressDialog->hidewindow();
        return base64(answer);
    });
}

bool ZvExamWebPage::loadenvironmentxmlfromlocal()
{
    return zvGuarded("ZvWebPage", "loadenvironmentxmlfromlocal", false, [&] {
        QFile resource(QStringLiteral(":/new/prefix1/img/environment.xml"));
        if (!softList1 || !resource.open(QIODevice::ReadOnly))
            return false;
        const QString text = QString::fromUtf8(resource.readAll());
        clearList(softList1);
        softList1->loadxmltolist(text);
        return true;
    });
}

QString ZvExamWebPage::testingenvironment(QString description)
{
    return zvGuarded("ZvWebPage", "testingenvironment", QString(), [&] {
        if (!softList1 || softList1->softlist.isEmpty())
            return QStringLiteral("环境检测列表为空,请更新浏览器");
        const int index = indexOfDescription(softList1, description);
        if (index < 0)
            return QStringLiteral("未检测到符合考试的模块");
        inipageclass();
        const TSoftversion *record = softList1->softlist.at(index);
        worker->setApplication(record);
        worker->resultText.clear();
        emit Controlcommand(QStringLiteral("checkapp"));
        // Bounded: a worker that never answers ends the wait after 5 minutes.
        m_waitTimer.start(300000);
        connect(&m_waitTimer, &QTimer::timeout, &m_waitLoop, &QEventLoop::quit, Qt::UniqueConnection);
        m_waitLoop.exec();
        m_waitTimer.stop();
        return worker->resultText;
    });
}

QString ZvExamWebPage::readSoftwareEnvironment(QString list)
{
    QString text = fromBase64(list);
    return zvGuarded("ZvWebPage", "readSoftwareEnvironment", text, [&] {
        examFlag = true;
        QDomDocument doc;
        doc.setContent(text);
        if (loadenvironmentxmlfromlocal()) {
            clearList(softList2);
            const QDomElement listElement = doc.documentElement().firstChildElement();
            for (QDomElement entry = listElement.firstChildElement(); !entry.isNull();
                 entry = entry.nextSiblingElement()) {
                const QString answer = testingenvironment(entry.attribute(QStringLiteral("name")));
                entry.setAttribute(QStringLiteral("pass"), answer.contains(QLatin1String("OK")) ? "true" : "false");
            }
        }
        return base64(doc.toString(1));
    });
}

QString ZvExamWebPage::checkSoftwareEnvironment(QString list)
{
    return zvGuarded("ZvWebPage", "checkSoftwareEnvironment", QString(), [&]() -> QString {
        serverHost.clear();
        serverPortText.clear();
        if (mainWindow && mainWindow->examState > 0)
            return QStringLiteral("OK");
        if (mainWindow) {
            const QString title = mainWindow->windowTitle();
            if (!title.contains(QString::fromUtf8(ExamMark))) {
                mainWindow->setWindowTitle(title + QString::fromUtf8(ExamMark));
                // Other clients with the old title give way; bounded, and
                // never our own window.
                for (int i = 0; i < 10 && mainWindow->windowTitle() != title
                                && ZvCommon::findtitledlg(QString(), title);
                     ++i)
                    ZvCommon::quitwindowbytitle(title);
            }
        }
        if (commonInstance->diskCache)
            commonInstance->diskCache->clear();
        clearhistroy();
        const QString text = fromBase64(list);
        Tprogressview *progress = pagecontext ? pagecontext->progressDialog : nullptr;
        if (progress)
            progress->inidata();
        auto step = [&progress](const QString &what) {
            if (progress)
                progress->updateprocess(10, what);
        };
        if (!loadenvironmentxmlfromlocal()) {
            if (progress)
                progress->hidewindow();
            return QStringLiteral("环境检测文件不存在,请检查");
        }
        step(QStringLiteral("加载数据"));
        QDomDocument doc;
        doc.setContent(text);
        clearList(softList2);
        step(QStringLiteral("读取数据"));
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString folder = appPath + ZvCommon::filterspecialusercode(ZvCommon::GetcurrentLoginname());
        const QString record = folder + QStringLiteral("/environmentpass.xml");
        QString passed;
        QFile recordFile(record);
        if (recordFile.open(QIODevice::ReadOnly))
            passed = QString::fromLatin1(recordFile.readAll());
        recordFile.close();
        if (mainWindow)
            mainWindow->hide();
        int entries = 0;
        for (QDomElement entry = doc.documentElement().firstChildElement(); !entry.isNull();
             entry = entry.nextSiblingElement()) {
            ++entries;
            const QString name = entry.attribute(QStringLiteral("name"));
            step(QStringLiteral("检测") + name);
            QString answer = passed == today ? QStringLiteral("OK") : testingenvironment(name);
            if (!answer.contains(QLatin1String("OK"))) {
                clearList(softList2);
                if (mainWindow)
                    mainWindow->show();
                if (progress)
                    progress->hidewindow();
                return answer.replace(QLatin1Char('%'), name);
            }
            const int index = indexOfDescription(softList1, name);
            if (index >= 0 && softList2)
                softList2->softlist << copyRecord(softList1->softlist.at(index));
        }
        if (mainWindow)
            mainWindow->show();
        if (progress)
            progress->hidewindow();
        if (entries > 0) {
            if (!QDir().mkpath(folder))
                return QStringLiteral("OK");
            QFile out(record);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return QStringLiteral("OK");
            out.write(today.toLatin1());
            out.close();
        }
        waitMs(1000);
        return QStringLiteral("OK");
    });
}

QString ZvExamWebPage::getapppath()
{
    QFile file(appPath + QStringLiteral("img/u14_normal.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll().toBase64());
}
