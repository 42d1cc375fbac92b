// The Java class whose native methods the library implements, and the names JNI derives from
// it: those of its nested classes and the symbol of each native method.
#pragma once

#define QB_JAVA_CLASS "org/tamo_vek/velo_zan/solvers/mathsat5/Mathsat5NativeApi"
// A class nested in it, as FindClass and descriptors name it.
#define QB_JAVA_NESTED(simple_name) QB_JAVA_CLASS "$" simple_name
// The symbol of a native method: "Java_", the class name and the method name, both mangled
// by JNI's short-name rule (checked below against QB_JAVA_CLASS).
#define QB_SYMBOL(mangled) Java_org_tamo_1vek_velo_1zan_solvers_mathsat5_Mathsat5NativeApi_##mangled

#define QB_STRINGIZE(...) QB_STRINGIZE_(__VA_ARGS__)
#define QB_STRINGIZE_(...) #__VA_ARGS__

namespace qb {

// Where mangled goes on after the JNI short-name mangling of name ('/' written as '_', '_'
// as "_1"), or null when it does not begin with it.
constexpr const char *after_mangled(const char *name, const char *mangled) {
  for (; *name != '\0'; ++name) {
    if (*name == '_') {
      if (*mangled++ != '_' || *mangled++ != '1') return nullptr;
    } else if (*mangled++ != (*name == '/' ? '_' : *name)) {
      return nullptr;
    }
  }
  return mangled;
}

// Whether mangled is exactly the mangling of name.
constexpr bool mangles_to(const char *name, const char *mangled) {
  const char *rest = after_mangled(name, mangled);
  return rest != nullptr && *rest == '\0';
}

// The prefix of every symbol: "Java_", the mangled class name and the separating '_'.
inline constexpr const char *symbol_prefix = QB_STRINGIZE(QB_SYMBOL());
constexpr bool names_the_class(const char *prefix) {
  for (const char *java = "Java_"; *java != '\0'; ++java, ++prefix)
    if (*prefix != *java) return false;
  const char *rest = after_mangled(QB_JAVA_CLASS, prefix);
  return rest != nullptr && rest[0] == '_' && rest[1] == '\0';
}
static_assert(names_the_class(symbol_prefix),
              "QB_SYMBOL does not name the methods of QB_JAVA_CLASS");

}  // namespace qb
