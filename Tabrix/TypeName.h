#pragma once
// Type names as the library's messages print them ("class AString", "unsigned short"),
// independent of the compiler's mangled typeid names. A type that appears in a message
// declares its text with TABRIX_TYPE_NAME next to its definition.

template <class T>
struct TypeName;

#define TABRIX_TYPE_NAME(Type, Text)                   \
  template <>                                          \
  struct TypeName<Type> {                              \
    static const char* text() { return Text; }         \
  }

TABRIX_TYPE_NAME(bool, "bool");
TABRIX_TYPE_NAME(char, "char");
TABRIX_TYPE_NAME(signed char, "signed char");
TABRIX_TYPE_NAME(unsigned char, "unsigned char");
TABRIX_TYPE_NAME(short, "short");
TABRIX_TYPE_NAME(unsigned short, "unsigned short");
TABRIX_TYPE_NAME(int, "int");
TABRIX_TYPE_NAME(unsigned int, "unsigned int");
TABRIX_TYPE_NAME(long, "long");
TABRIX_TYPE_NAME(unsigned long, "unsigned long");
TABRIX_TYPE_NAME(long long, "__int64");
TABRIX_TYPE_NAME(unsigned long long, "unsigned __int64");
TABRIX_TYPE_NAME(float, "float");
TABRIX_TYPE_NAME(double, "double");
TABRIX_TYPE_NAME(const char*, "const char *");
TABRIX_TYPE_NAME(char*, "char *");
