package org.tamo_vek.velo_zan.solvers.mathsat5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.jar.JarOutputStream;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The loader, in child JVMs that see the jar from other places: copied away from the
 * libraries (so only the packed copies can serve), pointed at by the property, and stripped
 * of its natives (so every attempt fails and the error has to say why for each).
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
    List<String> command = new ArrayList<>();
    command.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
    command.add("-Xcheck:jni");
    for (String property : properties) {
      command.add("-D" + property);
    }
    command.add("-cp");
    command.add(jar + File.pathSeparator + codeSource(LoaderProbe.class));
    command.add(LoaderProbe.class.getName());
    ProcessBuilder builder = new ProcessBuilder(command);
    builder.environment().remove("LD_LIBRARY_PATH");
    File out = temp.resolve("probe.out").toFile();
    File err = temp.resolve("probe.err").toFile();
    builder.redirectOutput(out).redirectError(err);
    Process process = builder.start();
    assertTrue(process.waitFor(60, TimeUnit.SECONDS), "child JVM hangs");
    Run run = new Run(process.exitValue(), Files.readString(out.toPath()),
        Files.readString(err.toPath()));
    assertFalse(run.err.contains("WARNING") || run.err.contains("FATAL ERROR"),
        "JNI checking complained:\n" + run.err);
    return run;
  }

  /** The jar copied alone into a directory of its own. */
  File lonelyJar() throws Exception {
    Path dir = Files.createDirectories(temp.resolve("alone"));
    Path copy = dir.resolve("quiltbind.jar");
    Files.copy(apiJar().toPath(), copy);
    return copy.toFile();
  }

  /** The jar without its packed natives. */
  File jarWithoutNatives() throws Exception {
    Path dir = Files.createDirectories(temp.resolve("stripped"));
    Path copy = dir.resolve("quiltbind.jar");
    try (JarFile in = new JarFile(apiJar());
        JarOutputStream out = new JarOutputStream(Files.newOutputStream(copy))) {
      for (Enumeration<JarEntry> entries = in.entries(); entries.hasMoreElements(); ) {
        JarEntry entry = entries.nextElement();
        if (entry.getName().startsWith(NativeLibraryLoader.RESOURCE_DIR)) {
          continue;
        }
        out.putNextEntry(new JarEntry(entry.getName()));
        try (InputStream data = in.getInputStream(entry)) {
          data.transferTo(out);
        }
        out.closeEntry();
      }
    }
    return copy.toFile();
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
  void theJarPacksBothLibraries() throws Exception {
    try (JarFile jar = new JarFile(apiJar())) {
      for (String name : List.of(NativeLibraryLoader.BRIDGE, NativeLibraryLoader.ENGINE)) {
        JarEntry entry = jar.getJarEntry(NativeLibraryLoader.RESOURCE_DIR + name);
        assertTrue(entry != null && entry.getSize() != 0, name + " missing from the jar");
        long onDisk = new File(apiJar().getParentFile(), name).length();
        assertEquals(onDisk, entry.getSize(), name + " in the jar is not the one built");
      }
    }
  }

  @Test
  void aJarAwayFromTheLibrariesExtractsItsOwnCopiesAndCleansUp() throws Exception {
    Path base = Files.createDirectories(temp.resolve("extract-base"));
    Run run = probe(lonelyJar(), "quiltbind.tmpdir=" + base, "quiltbind.trace=true");
    assertEquals(0, run.exit, run.out + run.err);
    assertEquals("1", run.line("true-is-true"));
    Path from = Path.of(run.line("loaded-from"));
    assertEquals(base, from.getParent().getParent(), "extracted outside quiltbind.tmpdir");
    assertEquals(NativeLibraryLoader.BRIDGE, from.getFileName().toString());
    assertTrue(run.err.contains("[quiltbind] extracting into"), run.err);
    assertTrue(run.err.contains("[quiltbind] loading " + from.getParent().resolve("libmathsat.so")),
        "the engine is not loaded by absolute path first:\n" + run.err);
    try (Stream<Path> left = Files.list(base)) {
      assertEquals(List.of(), left.toList(), "the private directory outlives the JVM");
    }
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
