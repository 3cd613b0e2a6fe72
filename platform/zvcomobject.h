// Component objects created straight from their library file, without any
// registration, and called late-bound by method signature.
//
// A component library exports
//     extern "C" QObject *DllGetClassObject(const char *classId);
// which answers a new object for a class id it serves, else null. The caller
// wraps the object in a ZvAxObject; dynamicCall finds the method by its
// normalised signature in the object's meta-object and invokes it directly
// on the calling thread. A container without an object (missing library,
// unknown class) answers every call with an empty value.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace ZvComObject {

using FactoryFunction = QObject *(*)(const char *classId);

// A new object of the class classId from the library at path ("X.dll" maps to
// libX.so), or null. The library stays loaded; the caller owns the object.
QObject *CreateComObjectFromDll(const QString &path, const QString &classId);

// Invokes the method of object with that normalised signature (see
// ZvAxObject::dynamicCall); empty value when object is null.
QVariant invoke(QObject *object, const char *signature, const QVariantList &args = {},
                QVariantList *outArgs = nullptr);

} // namespace ZvComObject

class ZvAxObject : public QObject
{
public:
    // Takes ownership of object (may be null).
    explicit ZvAxObject(QObject *object = nullptr, QObject *parent = nullptr);
    ~ZvAxObject() override;

    bool isNull() const { return m_object == nullptr; }
    QObject *object() const { return m_object; }

    // Invokes the method with that signature, e.g. "freemodel(const QString&)"
    // (a trailing empty parameter, as in "f(QString,)", names nothing),
    // with args converted to its parameter types. Empty value when there is no
    // object, no such method, the argument count differs, an argument does not
    // convert or the method returns nothing. With outArgs, receives the
    // arguments after the call (for methods with reference parameters).
    QVariant dynamicCall(const char *signature, const QVariantList &args = {},
                         QVariantList *outArgs = nullptr) const;

private:
    QObject *m_object;
};
