// Saves the page on screen as an HTML file in the charset it declares.
#pragma once

#include <QUrl>
#include <QWidget>

class QTextCodec;

class ZvSavaHtml : public QWidget
{
    Q_OBJECT
public:
    explicit ZvSavaHtml(QWidget *parent = nullptr);

    QTextCodec *lastcodec() const { return m_codec; }
    // Writes the body of address to the local file; used by saveHtml once a
    // name is chosen.
    void savepage(const QUrl &address, const QString &fileName);

public slots:
    void saveHtml(QUrl address);
    void imagesave(QUrl address);

private:
    QTextCodec *m_codec = nullptr;
};
