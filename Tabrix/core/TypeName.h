#pragma once
// Type names as the library's messages print them ("class AString", "unsigned short"),
// independent of the compiler's mangled typeid names. A type that appears in a message
// declares its text with TABRIX_TYPE_NAME next to its definition; a class template gives its
// instances a static TypeText() instead.
#include <concepts>
#include <string>

template <class T>
struct TypeName;

#define TABRIX_TYPE_NAME(Type, Text)           \
  template <>                                  \
  struct TypeName<Type> {                      \
    static const char* text() { return Text; } \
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

template <class T>
requires requires {
  { T::TypeText() } -> std::convertible_to<const char*>;
}
struct TypeName<T> {
  static const char* text() { return T::TypeText(); }
};

template <class T>
struct TypeName<T*> {
  static const char* text() {
    static const std::string name = std::string(TypeName<T>::text()) + " *";
    return name.c_str();
  }
};

// The argument list of a template instance as MSVC prints it: "class AString,int,8,1".
// Types give their TypeName text, integer parameters their decimal value.
template <class... Types, class... Numbers>
std::string TemplateArgs(Numbers... numbers) {
  std::string text;
  auto add = [&text](const std::string& part) {
    if (!text.empty()) text += ',';
    text += part;
  };
  (add(TypeName<Types>::text()), ...);
  (add(std::to_string(numbers)), ...);
  return text;
}
