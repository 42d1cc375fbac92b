package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.tamo_vek.velo_zan.solvers.mathsat5.Mathsat5NativeApi.*;

import java.io.InputStream;
import java.lang.module.ModuleDescriptor;
import java.lang.module.ModuleFinder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.Set;
import java.util.jar.Attributes;
import java.util.jar.JarFile;
import java.util.stream.Collectors;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;
import org.junit.jupiter.api.function.Executable;

/** Configurations, environments, options, versions, errors, and the refused arguments. */
class EnvironmentTest extends SolverTestBase {
  static final String NULL = "Null passed to MathSAT";

  @Override
  protected Map<String, String> options() {
    return Map.of("model_generation", "true");
  }

  @Test
  void versionTextsAreThere() {
    String version = msat_get_version();
    String id = msat_get_version_id();
    assertNotNull(version);
    assertNotNull(id);
    assertFalse(version.isBlank());
    assertFalse(id.isBlank());
    // The first text is released after each call; a second call must still give it whole.
    assertEquals(version, msat_get_version());
    assertEquals(id, msat_get_version_id());
  }

  /** Java 11 class files with parameter names, in a module exporting the package. */
  @Test
  void theJarIsAModuleForJava11WithParameterNames() throws Exception {
    try (JarFile jar = new JarFile(LoaderTest.apiJar());
        InputStream in = jar.getInputStream(jar.getJarEntry(
            Mathsat5NativeApi.class.getName().replace('.', '/') + ".class"))) {
      byte[] head = in.readNBytes(8);
      assertEquals(55, ((head[6] & 0xff) << 8) | (head[7] & 0xff), "class file version");
    }
    assertEquals("cfg", Mathsat5NativeApi.class.getMethod("msat_create_env", long.class)
        .getParameters()[0].getName());
    ModuleDescriptor module = ModuleFinder.of(LoaderTest.apiJar().toPath()).findAll()
        .iterator().next().descriptor();
    assertEquals(BuildInfo.MODULE, module.name());
    assertEquals(BuildInfo.VERSION, module.rawVersion().orElse(""));
    assertEquals(Set.of(Mathsat5NativeApi.class.getPackageName()),
        module.exports().stream().map(ModuleDescriptor.Exports::source)
            .collect(Collectors.toSet()));
  }

  /** The engine's version text, the jar's manifest and its pom name one version. */
  @Test
  void theEngineTheJarAndThePomAgreeOnTheVersion() throws Exception {
    String version = BuildInfo.VERSION;
    assertTrue(msat_get_version().contains("(quiltbind " + version + " engine"),
        msat_get_version());
    try (JarFile jar = new JarFile(LoaderTest.apiJar())) {
      Attributes main = jar.getManifest().getMainAttributes();
      assertEquals(version, main.getValue("Implementation-Version"));
      assertEquals("quiltbind", main.getValue("Implementation-Title"));
      assertTrue(LoaderTest.apiJar().getName().equals("quiltbind-" + version + ".jar"),
          LoaderTest.apiJar().getName());
      String maven = "META-INF/maven/org.tamo_vek.velo_zan/quiltbind/";
      Properties pom = new Properties();
      try (InputStream in = jar.getInputStream(jar.getJarEntry(maven + "pom.properties"))) {
        pom.load(in);
      }
      assertEquals(version, pom.getProperty("version"));
      try (InputStream in = jar.getInputStream(jar.getJarEntry(maven + "pom.xml"))) {
        String xml = new String(in.readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(xml.contains("<version>" + version + "</version>"), xml);
      }
    }
  }

  @Test
  void optionsAreCheckedByTheConfiguration() {
    long other = msat_create_config();
    try {
      assertEquals(0, msat_set_option(other, "model_generation", "true"));
      assertNotEquals(0, msat_set_option(other, "no_such_option_anywhere", "true"));
      // A bad value is refused at once and keeps the value before it.
      assertNotEquals(0, msat_set_option(other, "model_generation", "yes"));
      long made = msat_create_env(other);
      try {
        assertEquals(MSAT_SAT, msat_solve(made));
        msat_destroy_model(msat_get_model(made));
      } finally {
        msat_destroy_env(made);
      }
    } finally {
      msat_destroy_config(other);
    }
  }

  @Test
  void environmentsAreIndependentAndSharedOnesShareTerms() {
    long second = msat_create_env(cfg);
    long shared = msat_create_shared_env(cfg, env);
    try {
      long x = constant("x", intType());
      long zero = msat_make_int_number(env, 0);
      long positive = msat_make_not(env, msat_make_leq(env, x, zero));
      // A term of env is a term of its shared sibling as it is.
      long again = msat_make_not(shared, msat_make_leq(shared, x, zero));
      assertEquals(positive, again);
      msat_assert_formula(shared, positive);
      assertEquals(MSAT_SAT, msat_solve(shared));
      // Assertions stay with the environment they were made in.
      assertEquals(0, msat_get_asserted_formulas(env).length);
      assertEquals(1, msat_get_asserted_formulas(shared).length);
      // The independent one knows nothing of x.
      assertThrows(IllegalArgumentException.class, () -> msat_find_decl(second, "x"));
    } finally {
      msat_destroy_env(shared);
      msat_destroy_env(second);
    }
  }

  @Test
  void aFailedCallLeavesItsTextAsTheLastErrorMessage() {
    IllegalArgumentException e =
        assertThrows(IllegalArgumentException.class, () -> msat_find_decl(env, "undeclared"));
    String last = msat_last_error_message(env);
    assertNotNull(last);
    assertFalse(last.isBlank());
    assertEquals(last, e.getMessage());

    IllegalArgumentException parse =
        assertThrows(IllegalArgumentException.class, () -> msat_from_smtlib2(env, "(assert"));
    assertEquals(msat_last_error_message(env), parse.getMessage());
    assertFalse(parse.getMessage().isBlank());
  }

  @Test
  void statusCallsThrowWhatMathsatReports() {
    IllegalArgumentException pop =
        assertThrows(IllegalArgumentException.class, () -> msat_pop_backtrack_point(env));
    assertEquals(msat_last_error_message(env), pop.getMessage());
    long x = constant("x", intType());
    assertThrows(IllegalArgumentException.class, () -> msat_assert_formula(env, x));
    assertEquals(0, msat_get_asserted_formulas(env).length);
  }

  /** One row per kind of argument the bridge refuses before MathSAT sees it. */
  @TestFactory
  List<DynamicTest> refusedArguments() {
    long p = constant("p", boolType());
    long x = constant("x", intType());
    long f = msat_make_uf(env, msat_declare_function(env, "f",
        msat_get_function_type(env, new long[] {intType(), intType()}, 2, intType())),
        new long[] {x, x});
    long fDecl = msat_term_get_decl(f);
    List<DynamicTest> rows = new ArrayList<>();
    rows.add(iae("destroy env 0", NULL, () -> msat_destroy_env(0)));
    rows.add(iae("destroy config 0", NULL, () -> msat_destroy_config(0)));
    rows.add(iae("env of config 0", NULL, () -> msat_create_env(0)));
    rows.add(iae("shared env of sibling 0", NULL, () -> msat_create_shared_env(cfg, 0)));
    rows.add(iae("option of config 0", NULL, () -> msat_set_option(0, "a", "b")));
    rows.add(iae("option name null", NULL, () -> msat_set_option(cfg, null, "true")));
    rows.add(iae("option value null", NULL, () -> msat_set_option(cfg, "model_generation", null)));
    rows.add(iae("error message of env 0", NULL, () -> msat_last_error_message(0)));
    rows.add(iae("first term 0", NULL, () -> msat_make_and(env, 0, p)));
    rows.add(iae("second term 0", NULL, () -> msat_make_and(env, p, 0)));
    rows.add(iae("env 0 of a constructor", NULL, () -> msat_make_and(0, p, p)));
    rows.add(iae("type 0", NULL, () -> msat_type_repr(0)));
    rows.add(iae("decl 0", NULL, () -> msat_decl_get_name(0)));
    rows.add(iae("model 0", NULL, () -> msat_model_eval(0, p)));
    rows.add(iae("iterator 0", NULL, () -> msat_model_iterator_has_next(0)));
    rows.add(iae("proof manager 0", NULL, () -> msat_get_proof(0)));
    rows.add(iae("proof 0", NULL, () -> msat_proof_get_arity(0)));
    rows.add(iae("null name", NULL, () -> msat_declare_function(env, null, intType())));
    rows.add(iae("null script", NULL, () -> msat_from_smtlib2(env, null)));
    rows.add(iae("null modulus", NULL, () -> msat_make_int_modular_congruence(env, null, x, x)));
    rows.add(iae("null term array", NULL, () -> msat_make_uf(env, fDecl, null)));
    rows.add(iae("0 in a term array", NULL, () -> msat_make_uf(env, fDecl, new long[] {x, 0})));
    rows.add(iae("null type array", NULL, () -> msat_get_function_type(env, null, 0, intType())));
    rows.add(iae("null names", NULL, () -> msat_get_enum_type(env, "E", 0, null)));
    rows.add(iae("null groups", NULL, () -> msat_get_interpolant(env, null, 0)));
    rows.add(iae("null out array", NULL, () -> {
      assertEquals(MSAT_SAT, msat_solve(env));
      long iterator = msat_create_model_iterator(env);
      try {
        msat_model_iterator_next(iterator, null, new long[1]);
      } finally {
        msat_destroy_model_iterator(iterator);
      }
    }));
    rows.add(iae("null named list", NULL, () -> msat_named_list_to_smtlib2(env, null)));
    String range = "Count out of range for array passed to MathSAT";
    rows.add(iae("count above the array", range,
        () -> msat_solve_with_assumptions(env, new long[] {p}, 2)));
    rows.add(iae("negative count", range,
        () -> msat_solve_with_assumptions(env, new long[] {p}, -1)));
    rows.add(iae("second count of a substitution", range,
        () -> msat_apply_substitution(env, x, 2, new long[] {x, x}, new long[] {x})));
    rows.add(iae("enum names count", range,
        () -> msat_get_enum_type(env, "E", 3, new String[] {"a", "b"})));
    rows.add(iae("too few arguments", "Too few arguments for the declaration passed to MathSAT",
        () -> msat_make_uf(env, fDecl, new long[] {x})));
    rows.add(iae("modulus not base 10", "Modulus is not a base-10 integer",
        () -> msat_make_int_modular_congruence(env, "0x10", x, x)));
    rows.add(DynamicTest.dynamicTest("null all-SAT callback", () -> {
      NullPointerException e = assertThrows(NullPointerException.class,
          () -> msat_all_sat(env, new long[] {p}, 1, null));
      assertEquals("AllSatModelCallback may not be null", e.getMessage());
    }));
    rows.add(DynamicTest.dynamicTest("termination record 0", () -> {
      NullPointerException e =
          assertThrows(NullPointerException.class, () -> msat_free_termination_callback(0));
      assertEquals("TerminationCallback may not be null", e.getMessage());
    }));
    rows.add(iae("named list of unequal lengths",
        "Invalid NamedTermsWrapper instance - should have same length in both arrays!",
        () -> msat_named_list_to_smtlib2(env,
            new NamedTermsWrapper(new long[] {p}, new String[] {"a", "b"}))));
    return rows;
  }

  private static DynamicTest iae(String name, String message, Executable call) {
    return DynamicTest.dynamicTest(name, () -> {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class, call);
      assertEquals(message, e.getMessage());
    });
  }
}
