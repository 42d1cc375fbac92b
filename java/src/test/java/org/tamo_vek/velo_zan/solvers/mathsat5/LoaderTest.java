package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.File;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileTime;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Enumeration;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.jar.JarOutputStream;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The loader, in child JVMs that see the jar from other places: copied away from the
 * libraries (so only the packed copies can serve), pointed at by the property, stripped of
 * its natives (so every attempt fails and the error has to say why for each), of another
 * version than the libraries, and on a JVM that refuses native access.
 */
class LoaderTest {
  @TempDir Path temp;

  static File codeSource(Class<?> type) throws URISyntaxException {
    return new File(type.getProtectionDomain().getCodeSource().getLocation().toURI());
  }

  static File apiJar() throws URISyntaxException {
    return codeSource(Mathsat5NativeApi.class);
  }

  static final class Run {
    final int exit;
    final String out;
    final String err;

    Run(int exit, String out, String err) {
      this.exit = exit;
      this.out = out;
      this.err = err;
    }

    String line(String prefix) {
      for (String line : out.split("\n")) {
        if (line.startsWith(prefix + " ")) {
          return line.substring(prefix.length() + 1).trim();
        }
      }
      throw new AssertionError("no line '" + prefix + "' in:\n" + out + "\nstderr:\n" + err);
    }
  }

  /** Runs LoaderProbe with this jar in place of quiltbind.jar, without java.library.path. */
  Run probe(File jar, String... properties) throws Exception {
    return probe(javaOf(System.getProperty("java.home")), jar, nativeAccess(), properties);
  }

  /** What a child of this JVM needs to load native code without a warning. */
  static List<String> nativeAccess() {
    return Runtime.version().feature() >= 22 ? List.of("--enable-native-access=ALL-UNNAMED")
        : List.of();
  }

  static String javaOf(String home) {
    return Path.of(home, "bin", "java").toString();
  }

  Run probe(String java, File jar, List<String> jvmArgs, String... properties) throws Exception {
    Process process = start(java, jar, jvmArgs, List.of(), properties);
    assertTrue(process.waitFor(60, TimeUnit.SECONDS), "child JVM hangs");
    Run run = new Run(process.exitValue(), Files.readString(temp.resolve("probe.out")),
        Files.readString(temp.resolve("probe.err")));
    assertFalse(run.err.contains("WARNING") || run.err.contains("FATAL ERROR"),
        "the JVM complained:\n" + run.err);
    return run;
  }

  /** Starts LoaderProbe; its output goes to probe.out and probe.err in the test directory. */
  Process start(String java, File jar, List<String> jvmArgs, List<String> programArgs,
      String... properties) throws Exception {
    List<String> command = new ArrayList<>();
    command.add(java);
    command.add("-Xcheck:jni");
    command.addAll(jvmArgs);
    for (String property : properties) {
      command.add("-D" + property);
    }
    command.add("-cp");
    command.add(jar + File.pathSeparator + codeSource(LoaderProbe.class));
    command.add(LoaderProbe.class.getName());
    command.addAll(programArgs);
    ProcessBuilder builder = new ProcessBuilder(command);
    builder.environment().remove("LD_LIBRARY_PATH");
    builder.environment().remove("JAVA_TOOL_OPTIONS");
    builder.redirectOutput(temp.resolve("probe.out").toFile());
    builder.redirectError(temp.resolve("probe.err").toFile());
    return builder.start();
  }

  /** The jar copied alone into a directory of its own. */
  File lonelyJar() throws Exception {
    Path dir = Files.createDirectories(temp.resolve("alone"));
    Path copy = dir.resolve("quiltbind.jar");
    Files.copy(apiJar().toPath(), copy, StandardCopyOption.REPLACE_EXISTING);
    return copy.toFile();
  }

  /** The jar without its packed natives. */
  File jarWithoutNatives() throws Exception {
    return rewrittenJar("stripped", (name, data) ->
        name.startsWith(NativeLibraryLoader.RESOURCE_DIR) ? null : data);
  }

  interface EntryRewrite {
    /** The new contents of an entry, or null to drop it. */
    byte[] apply(String name, byte[] data);
  }

  /** A copy of the jar, alone in a directory of its own, with its entries rewritten. */
  File rewrittenJar(String dirName, EntryRewrite rewrite) throws Exception {
    Path dir = Files.createDirectories(temp.resolve(dirName));
    Path copy = dir.resolve("quiltbind.jar");
    try (JarFile in = new JarFile(apiJar());
        JarOutputStream out = new JarOutputStream(Files.newOutputStream(copy))) {
      for (Enumeration<JarEntry> entries = in.entries(); entries.hasMoreElements(); ) {
        JarEntry entry = entries.nextElement();
        byte[] data;
        try (InputStream stream = in.getInputStream(entry)) {
          data = rewrite.apply(entry.getName(), stream.readAllBytes());
        }
        if (data == null) {
          continue;
        }
        out.putNextEntry(new JarEntry(entry.getName()));
        out.write(data);
        out.closeEntry();
      }
    }
    return copy.toFile();
  }

  static byte[] packed(String name) throws Exception {
    try (JarFile jar = new JarFile(apiJar())) {
      JarEntry entry = jar.getJarEntry(NativeLibraryLoader.RESOURCE_DIR + name);
      assertNotNull(entry, name + " missing from the jar");
      try (InputStream in = jar.getInputStream(entry)) {
        return in.readAllBytes();
      }
    }
  }

  static boolean contains(byte[] data, String text) {
    byte[] needle = text.getBytes(StandardCharsets.ISO_8859_1);
    outer:
    for (int i = 0; i + needle.length <= data.length; i++) {
      for (int j = 0; j < needle.length; j++) {
        if (data[i + j] != needle[j]) {
          continue outer;
        }
      }
      return true;
    }
    return false;
  }

  static byte[] replaceAll(byte[] data, byte[] from, byte[] to) {
    byte[] out = data.clone();
    for (int i = 0; i + from.length <= out.length; i++) {
      if (Arrays.equals(out, i, i + from.length, from, 0, from.length)) {
        System.arraycopy(to, 0, out, i, to.length);
      }
    }
    return out;
  }

  static List<Path> list(Path dir) throws Exception {
    try (Stream<Path> entries = Files.list(dir)) {
      return entries.sorted().collect(Collectors.toList());
    }
  }

  @Test
  void theTestsThemselvesLoadTheLibraryBesideTheJar() throws Exception {
    long cfg = Mathsat5NativeApi.msat_create_config();
    try {
      File expected = new File(apiJar().getParentFile(), NativeLibraryLoader.BRIDGE);
      assertEquals(expected.getAbsolutePath(), NativeLibraryLoader.loadedFrom());
    } finally {
      Mathsat5NativeApi.msat_destroy_config(cfg);
    }
  }

  @Test
  void theJarPacksBothLibrariesStrippedAndBoundToTheirOwnDirectory() throws Exception {
    for (String name : List.of(NativeLibraryLoader.BRIDGE, NativeLibraryLoader.ENGINE)) {
      byte[] data = packed(name);
      long built = new File(apiJar().getParentFile(), name).length();
      assertTrue(data.length > 0 && data.length < built, name + ": " + data.length
          + " bytes packed, " + built + " built");
      assertFalse(contains(data, ".debug_info"), name + " carries debug information");
      assertTrue(contains(data, ".gnu_debuglink"), name + " does not name its debug file");
    }
    // The bridge's run path is exactly $ORIGIN: no build directory, no empty entry.
    byte[] bridge = packed(NativeLibraryLoader.BRIDGE);
    assertTrue(contains(bridge, "\0$ORIGIN\0"), "no run path $ORIGIN");
    assertFalse(contains(bridge, "$ORIGIN:"), "more than $ORIGIN in the run path");
  }

  @Test
  void aJarAwayFromTheLibrariesExtractsItsOwnCopiesAndRemovesThemOnceLoaded() throws Exception {
    Path base = Files.createDirectories(temp.resolve("extract-base"));
    Process child = start(javaOf(System.getProperty("java.home")), lonelyJar(), nativeAccess(),
        List.of("wait"), "quiltbind.tmpdir=" + base, "quiltbind.trace=true");
    try {
      Path out = temp.resolve("probe.out");
      long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
      while (!Files.readString(out).contains("ready\n") && child.isAlive()
          && System.nanoTime() < deadline) {
        Thread.sleep(20);
      }
      Run run = new Run(child.isAlive() ? 0 : child.exitValue(), Files.readString(out),
          Files.readString(temp.resolve("probe.err")));
      assertTrue(child.isAlive() && run.out.contains("ready\n"), run.out + run.err);
      assertEquals("1", run.line("true-is-true"));
      Path from = Path.of(run.line("loaded-from"));
      assertEquals(base, from.getParent().getParent(), "extracted outside quiltbind.tmpdir");
      assertEquals(NativeLibraryLoader.BRIDGE, from.getFileName().toString());
      String dirName = from.getParent().getFileName().toString();
      assertTrue(dirName.matches("quiltbind-" + Pattern.quote(BuildInfo.VERSION)
          + "-[0-9a-f]{16}-.+"), "not named by version and hash: " + dirName);
      assertTrue(run.err.contains("[quiltbind] loading " + from.getParent().resolve(
          NativeLibraryLoader.ENGINE)), "the engine is not loaded by absolute path first:\n"
          + run.err);
      // While the JVM lives and uses the libraries, their files are already gone.
      assertEquals(List.of(), list(base), "the extracted files outlive the loading");
    } finally {
      child.destroyForcibly();
      assertTrue(child.waitFor(60, TimeUnit.SECONDS));
    }
    assertEquals(List.of(), list(base), "a killed JVM left files behind");
  }

  @Test
  void extractionRemovesWhatDeadJvmsLeftAndNothingElse() throws Exception {
    Path base = Files.createDirectories(temp.resolve("sweep-base"));
    // Left by a JVM killed between extraction and loading: its lock is free.
    Path dead = Files.createDirectories(base.resolve("quiltbind-0.0.1-0123456789abcdef-1"));
    Files.createFile(dead.resolve(NativeLibraryLoader.LOCK_FILE));
    Files.write(dead.resolve(NativeLibraryLoader.BRIDGE), new byte[1000]);
    // Old and without a lock file (an earlier version's directory).
    Path old = Files.createDirectories(base.resolve("quiltbind-4711"));
    Files.write(old.resolve(NativeLibraryLoader.ENGINE), new byte[1000]);
    Files.setLastModifiedTime(old, FileTime.fromMillis(System.currentTimeMillis()
        - NativeLibraryLoader.UNLOCKED_GRACE_MILLIS - 60_000));
    // Being extracted by a live JVM (this one holds the lock), and one just created.
    Path live = Files.createDirectories(base.resolve("quiltbind-0.0.1-0123456789abcdef-2"));
    Path young = Files.createDirectories(base.resolve("quiltbind-0.0.1-0123456789abcdef-3"));
    // Not ours.
    Path other = Files.createDirectories(base.resolve("other-4711"));
    Files.setLastModifiedTime(other, FileTime.fromMillis(0));
    try (FileChannel lock = FileChannel.open(live.resolve(NativeLibraryLoader.LOCK_FILE),
        StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)) {
      lock.lock();
      Run run = probe(lonelyJar(), "quiltbind.tmpdir=" + base);
      assertEquals(0, run.exit, run.out + run.err);
    }
    assertEquals(List.of(other, live, young), list(base));
  }

  @Test
  void aTemporaryDirectoryThatCannotBeMadeIsNamedWithTheProperty() throws Exception {
    Path file = Files.write(temp.resolve("a-file"), new byte[1]);
    Run run = probe(lonelyJar(), "quiltbind.tmpdir=" + file.resolve("sub"));
    assertEquals(3, run.exit, run.out + run.err);
    assertTrue(run.out.contains("no temporary directory")
        && run.out.contains("set -Dquiltbind.tmpdir=<directory>"), run.out);
  }

  @Test
  void librariesOfAnotherVersionAreRefusedWithBothVersions() throws Exception {
    // Same length, so the class files stay valid: each digit of the version changed, in
    // every constant that holds it.
    String version = BuildInfo.VERSION;
    StringBuilder other = new StringBuilder();
    for (char c : version.toCharArray()) {
      other.append(Character.isDigit(c) ? (char) ('0' + (c - '0' + 1) % 10) : c);
    }
    byte[] from = version.getBytes(StandardCharsets.UTF_8);
    byte[] to = other.toString().getBytes(StandardCharsets.UTF_8);
    File jar = rewrittenJar("other-version", (name, data) ->
        name.endsWith(".class") ? replaceAll(data, from, to) : data);
    File libDir = apiJar().getParentFile();
    Run run = probe(jar, "quiltbind.library.path=" + libDir);
    assertEquals(3, run.exit, run.out + run.err);
    assertTrue(run.out.contains("loaded from " + new File(libDir, NativeLibraryLoader.BRIDGE)
        + " is version " + version + ", but the jar is version " + other), run.out);
  }

  @Test
  void aMissingSystemLibraryIsNamedPlainly() {
    String z3 = "extraction of native/linux-x86_64/ from the jar into /tmp/q: /tmp/q/libmathsat.so:"
        + " libz3.so.4: cannot open shared object file: No such file or directory";
    assertEquals("libz3.so.4 is not installed (on Debian or Ubuntu: apt-get install libz3-4)",
        NativeLibraryLoader.missingSystemLibrary(List.of("directory of the jar: no", z3)));
    String gmp = "x: libgmp.so.10: cannot open shared object file: No such file or directory";
    assertTrue(NativeLibraryLoader.missingSystemLibrary(List.of(gmp)).startsWith(
        "libgmp.so.10 is not installed"));
    assertNull(NativeLibraryLoader.missingSystemLibrary(List.of(
        "x: /a/libquiltbind.so: cannot open shared object file: No such file or directory")));
  }

  @Test
  void aJvmThatRefusesNativeAccessGetsTheFlagNamed() throws Exception {
    String home = System.getProperty("quiltbind.test.jdk25", "");
    assumeTrue(!home.isEmpty() && new File(javaOf(home)).canExecute(),
        "JDK 25 is not installed");
    Run refused = probe(javaOf(home), lonelyJar(), List.of("--illegal-native-access=deny"),
        "quiltbind.tmpdir=" + Files.createDirectories(temp.resolve("deny")));
    assertEquals(3, refused.exit, refused.out + refused.err);
    assertTrue(refused.out.contains("The JVM refuses native access to the class path")
        && refused.out.contains("--enable-native-access=ALL-UNNAMED"), refused.out);
    Run allowed = probe(javaOf(home), lonelyJar(), List.of("--enable-native-access=ALL-UNNAMED"),
        "quiltbind.tmpdir=" + Files.createDirectories(temp.resolve("allow")));
    assertEquals(0, allowed.exit, allowed.out + allowed.err);
    assertEquals("", allowed.err, "JDK 25 warned although native access was enabled");
  }

  @Test
  void tracesOnlyWhenAsked() throws Exception {
    Run run = probe(lonelyJar(), "quiltbind.tmpdir=" + Files.createDirectories(temp.resolve("t")));
    assertEquals(0, run.exit, run.out + run.err);
    assertEquals("", run.err);
  }

  @Test
  void thePropertyNamesADirectoryOrTheLibraryItself() throws Exception {
    File libDir = apiJar().getParentFile();
    File library = new File(libDir, NativeLibraryLoader.BRIDGE);
    for (String value : List.of(libDir.getPath(), library.getPath())) {
      Run run = probe(jarWithoutNatives(), "quiltbind.library.path=" + value);
      assertEquals(0, run.exit, value + ": " + run.out + run.err);
      assertEquals(library.getAbsolutePath(), run.line("loaded-from"), value);
    }
  }

  @Test
  void aFailedLoadNamesEveryAttemptAndItsReason() throws Exception {
    Run run = probe(jarWithoutNatives(), "quiltbind.library.path=/no/such/place");
    assertEquals(3, run.exit, run.out + run.err);
    String message = run.out;
    for (String attempt : List.of(
        "property quiltbind.library.path=/no/such/place: no such file or directory",
        "directory of the jar",
        "no libquiltbind.so there",
        "System.loadLibrary(\"quiltbind\")",
        "native/linux-x86_64/libquiltbind.so not among the resources")) {
      assertTrue(message.contains(attempt), "missing '" + attempt + "' in:\n" + message);
    }
  }
}
