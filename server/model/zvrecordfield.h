// Declares one column field of a record class: the Qt property, its plain
// invokable accessors (prefix GET/SET or get/set) and its storage member,
// which is named like the property. Used inside a Q_OBJECT class body; it
// leaves the access at public.
//
//   ZV_FIELD(QString, title)              GETtitle / SETtitle
//   ZV_FIELD_AS(QString, roomName, get, set)   getroomName / setroomName
//
// Fields whose accessors carry a rule of their own are written out by hand.
#pragma once

#define ZV_FIELD_AS(Type, name, get, set)                          \
    Q_PROPERTY(Type name READ get##name WRITE set##name)           \
public:                                                            \
    Q_INVOKABLE Type get##name() { return name; }                  \
    Q_INVOKABLE void set##name(Type value) { name = value; }       \
    Type name = Type();

#define ZV_FIELD(Type, name) ZV_FIELD_AS(Type, name, GET, SET)
