package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.lang.reflect.Constructor;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import org.junit.jupiter.api.Test;

/**
 * Holds the Java class to the list of exports the native build writes: a method missing on
 * either side, or with another descriptor, fails at the first call of it in a user's program
 * (UnsatisfiedLinkError), long after any build would have noticed.
 */
class ExportListTest {
  static Map<String, String> nativeMethods() {
    Map<String, String> methods = new TreeMap<>();
    for (Method method : Mathsat5NativeApi.class.getDeclaredMethods()) {
      if (Modifier.isNative(method.getModifiers())) {
        String previous = methods.put(method.getName(), descriptor(method));
        assertEquals(null, previous, "overloaded native method " + method.getName());
      }
    }
    return methods;
  }

  static String descriptor(Method method) {
    StringBuilder out = new StringBuilder("(");
    for (Class<?> parameter : method.getParameterTypes()) {
      out.append(descriptor(parameter));
    }
    return out.append(')').append(descriptor(method.getReturnType())).toString();
  }

  static String descriptor(Class<?> type) {
    if (type.isArray()) {
      return "[" + descriptor(type.getComponentType());
    }
    if (type == void.class) return "V";
    if (type == long.class) return "J";
    if (type == int.class) return "I";
    if (type == boolean.class) return "Z";
    if (type == double.class) return "D";
    if (type.isPrimitive()) {
      throw new AssertionError("unexpected primitive " + type);
    }
    return "L" + type.getName().replace('.', '/') + ";";
  }

  @Test
  void nativeMethodsMatchTheExportList() throws IOException {
    String file = System.getProperty("quiltbind.export.list");
    assertTrue(file != null && Files.isRegularFile(Path.of(file)),
        "no export list from the native build at " + file);
    Map<String, String> listed = new TreeMap<>();
    List<String> lines = Files.readAllLines(Path.of(file));
    for (String line : lines) {
      if (line.isBlank()) {
        continue;
      }
      String[] parts = line.trim().split("\\s+");
      assertEquals(2, parts.length, "malformed line of the export list: " + line);
      assertEquals(null, listed.put(parts[0], parts[1]), "listed twice: " + parts[0]);
    }
    Map<String, String> declared = nativeMethods();
    assertFalse(listed.isEmpty(), "exports in " + file);
    List<String> differences = new ArrayList<>();
    for (Map.Entry<String, String> export : listed.entrySet()) {
      String mine = declared.get(export.getKey());
      if (mine == null) {
        differences.add("no Java method for " + export.getKey() + " " + export.getValue());
      } else if (!mine.equals(export.getValue())) {
        differences.add(export.getKey() + ": Java " + mine + ", export " + export.getValue());
      }
    }
    for (String name : declared.keySet()) {
      if (!listed.containsKey(name)) {
        differences.add("no export for the Java method " + name + " " + declared.get(name));
      }
    }
    assertEquals(List.of(), differences);
  }

  @Test
  void everyNativeMethodIsPublicStaticAndTheClassCannotBeMade() {
    assertFalse(nativeMethods().isEmpty());
    for (Method method : Mathsat5NativeApi.class.getDeclaredMethods()) {
      if (Modifier.isNative(method.getModifiers())) {
        int modifiers = method.getModifiers();
        assertTrue(Modifier.isPublic(modifiers) && Modifier.isStatic(modifiers),
            method.getName());
      }
    }
    assertTrue(Modifier.isFinal(Mathsat5NativeApi.class.getModifiers()));
    Constructor<?>[] constructors = Mathsat5NativeApi.class.getDeclaredConstructors();
    assertEquals(1, constructors.length);
    assertTrue(Modifier.isPrivate(constructors[0].getModifiers()));
  }

  @Test
  void nestedTypesHaveTheShapesTheNativeCodeLooksUp() throws ReflectiveOperationException {
    Method callback =
        Mathsat5NativeApi.AllSatModelCallback.class.getMethod("callback", long[].class);
    assertEquals("([J)V", descriptor(callback));
    Method stop = Mathsat5NativeApi.TerminationCallback.class.getMethod("shouldTerminate");
    assertEquals("()Z", descriptor(stop));
    Class<?> wrapper = Mathsat5NativeApi.NamedTermsWrapper.class;
    wrapper.getConstructor(long[].class, String[].class);
    assertEquals(long[].class, wrapper.getField("terms").getType());
    assertEquals(String[].class, wrapper.getField("names").getType());
    long[] terms = {1, 2};
    String[] names = {"a", "b"};
    Mathsat5NativeApi.NamedTermsWrapper list = new Mathsat5NativeApi.NamedTermsWrapper(terms, names);
    assertTrue(list.terms == terms && list.names == names, "the wrapper keeps the arrays given");
  }
}
