package org.tamo_vek.velo_zan.solvers.mathsat5;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.net.URL;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.security.CodeSource;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Finds and loads libquiltbind.so (and the libmathsat.so it links) so that a user of the jar
 * needs neither java.library.path nor LD_LIBRARY_PATH. The places are tried in a fixed order
 * and the first that loads wins:
 *
 * <ol>
 *   <li>the system property {@code quiltbind.library.path}: a directory holding the
 *       libraries, or the path of libquiltbind.so itself;
 *   <li>the directory of the jar holding this class, then {@code ../lib} and {@code ../../lib}
 *       relative to it (the build puts quiltbind.jar beside the libraries; an installation
 *       keeps it in share/java, away from lib);
 *   <li>{@code System.loadLibrary("quiltbind")}, i.e. java.library.path;
 *   <li>the copies packed into the jar under {@code native/linux-x86_64/}, extracted into a
 *       fresh private directory (under {@code quiltbind.tmpdir} if set, for systems whose
 *       default temporary directory is mounted noexec) that is deleted when the JVM exits.
 * </ol>
 *
 * <p>libmathsat.so is loaded first by absolute path wherever it lies beside libquiltbind.so,
 * so loading does not depend on the $ORIGIN run path surviving a copy. When nothing loads, one
 * UnsatisfiedLinkError lists every attempt and why it failed. {@code -Dquiltbind.trace=true}
 * prints each step to stderr.
 */
final class NativeLibraryLoader {
  static final String PATH_PROPERTY = "quiltbind.library.path";
  static final String TMPDIR_PROPERTY = "quiltbind.tmpdir";
  static final String TRACE_PROPERTY = "quiltbind.trace";
  static final String BRIDGE = "libquiltbind.so";
  static final String ENGINE = "libmathsat.so";
  static final String RESOURCE_DIR = "native/linux-x86_64/";

  private static boolean loaded;
  private static String loadedFrom;

  private NativeLibraryLoader() {}

  /** Loads the library once; later calls return at once. */
  static synchronized void load() {
    if (loaded) {
      return;
    }
    List<String> failures = new ArrayList<>();
    if (fromProperty(failures) || besideJar(failures) || fromLibraryPath(failures)
        || fromResources(failures)) {
      loaded = true;
      trace("loaded from " + loadedFrom);
      return;
    }
    StringBuilder message = new StringBuilder("Cannot load the quiltbind native library; tried:");
    for (String failure : failures) {
      message.append(System.lineSeparator()).append("  ").append(failure);
    }
    throw new UnsatisfiedLinkError(message.toString());
  }

  /** Where the library was loaded from (for diagnostics and tests), or null. */
  static synchronized String loadedFrom() {
    return loadedFrom;
  }

  private static boolean fromProperty(List<String> failures) {
    String value = System.getProperty(PATH_PROPERTY);
    String attempt = "property " + PATH_PROPERTY;
    if (value == null || value.isEmpty()) {
      record(failures, attempt, "not set");
      return false;
    }
    File given = new File(value);
    if (given.isDirectory()) {
      return fromDirectory(given, attempt + "=" + value, failures);
    }
    if (given.isFile()) {
      return loadPair(given.getAbsoluteFile().getParentFile(), given.getAbsoluteFile(),
          attempt + "=" + value, failures);
    }
    record(failures, attempt + "=" + value, "no such file or directory");
    return false;
  }

  private static boolean besideJar(List<String> failures) {
    String attempt = "directory of the jar";
    File jar;
    try {
      jar = codeSourceFile();
    } catch (SecurityException | URISyntaxException | IllegalArgumentException e) {
      record(failures, attempt, "location of the classes unknown: " + e);
      return false;
    }
    if (jar == null) {
      record(failures, attempt, "location of the classes unknown");
      return false;
    }
    if (!jar.isFile()) {
      record(failures, attempt, "classes not loaded from a jar but from " + jar);
      return false;
    }
    File dir = jar.getAbsoluteFile().getParentFile();
    if (fromDirectory(dir, attempt + " " + dir, failures)) {
      return true;
    }
    if (dir.getParentFile() == null) {
      return false;
    }
    File lib = new File(dir.getParentFile(), "lib");
    if (fromDirectory(lib, attempt + "/../lib " + lib, failures)) {
      return true;
    }
    // An installation keeps the jar in share/java and the libraries in lib.
    File parent = dir.getParentFile();
    File grandParent = parent == null ? null : parent.getParentFile();
    File installed = grandParent == null ? null : new File(grandParent, "lib");
    return installed != null && fromDirectory(installed, attempt + "/../../lib " + installed,
        failures);
  }

  private static File codeSourceFile() throws URISyntaxException {
    CodeSource source = NativeLibraryLoader.class.getProtectionDomain().getCodeSource();
    if (source == null || source.getLocation() == null) {
      return null;
    }
    URL location = source.getLocation();
    if (!"file".equals(location.getProtocol())) {
      return null;
    }
    return new File(location.toURI());
  }

  private static boolean fromLibraryPath(List<String> failures) {
    String attempt = "System.loadLibrary(\"quiltbind\") with java.library.path="
        + System.getProperty("java.library.path");
    trace("trying " + attempt);
    try {
      System.loadLibrary("quiltbind");
      loadedFrom = "java.library.path";
      return true;
    } catch (UnsatisfiedLinkError | SecurityException e) {
      record(failures, attempt, e.getMessage());
      return false;
    }
  }

  private static boolean fromResources(List<String> failures) {
    String attempt = "extraction of " + RESOURCE_DIR + " from the jar";
    String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
    String arch = System.getProperty("os.arch", "");
    if (!os.contains("linux") || !(arch.equals("amd64") || arch.equals("x86_64"))) {
      record(failures, attempt, "no packed library for " + os + "/" + arch);
      return false;
    }
    ClassLoader classes = NativeLibraryLoader.class.getClassLoader();
    URL bridge = classes == null ? null : classes.getResource(RESOURCE_DIR + BRIDGE);
    if (bridge == null) {
      record(failures, attempt, RESOURCE_DIR + BRIDGE + " not among the resources");
      return false;
    }
    Path dir;
    try {
      String base = System.getProperty(TMPDIR_PROPERTY);
      dir = base == null || base.isEmpty()
          ? Files.createTempDirectory("quiltbind-")
          : Files.createTempDirectory(Path.of(base), "quiltbind-");
    } catch (IOException | IllegalArgumentException | SecurityException
        | UnsupportedOperationException e) {
      record(failures, attempt, "cannot create a temporary directory: " + e);
      return false;
    }
    // Registered before the files: deleteOnExit runs in reverse order, so the directory goes
    // last, once it is empty.
    dir.toFile().deleteOnExit();
    trace("extracting into " + dir);
    try {
      File engine = extract(classes, ENGINE, dir);
      File bridgeFile = extract(classes, BRIDGE, dir);
      if (bridgeFile == null) {
        record(failures, attempt, "cannot read " + RESOURCE_DIR + BRIDGE);
        return false;
      }
      if (engine == null) {
        trace(RESOURCE_DIR + ENGINE + " not packed; relying on the system to find it");
      }
      return loadPair(dir.toFile(), bridgeFile, attempt + " into " + dir, failures);
    } catch (IOException | SecurityException e) {
      record(failures, attempt + " into " + dir, e.toString());
      return false;
    }
  }

  private static File extract(ClassLoader classes, String name, Path dir) throws IOException {
    try (InputStream in = classes.getResourceAsStream(RESOURCE_DIR + name)) {
      if (in == null) {
        return null;
      }
      Path target = dir.resolve(name);
      target.toFile().deleteOnExit();
      Files.copy(in, target, StandardCopyOption.REPLACE_EXISTING);
      return target.toFile();
    }
  }

  private static boolean fromDirectory(File dir, String attempt, List<String> failures) {
    File bridge = new File(dir, BRIDGE);
    if (!bridge.isFile()) {
      record(failures, attempt, "no " + BRIDGE + " there");
      return false;
    }
    return loadPair(dir, bridge, attempt, failures);
  }

  /** Loads libmathsat.so of dir when there is one, then the bridge, both by absolute path. */
  private static boolean loadPair(File dir, File bridge, String attempt, List<String> failures) {
    File engine = new File(dir, ENGINE);
    trace("trying " + attempt + ": " + bridge);
    try {
      if (engine.isFile()) {
        trace("loading " + engine.getAbsolutePath());
        System.load(engine.getAbsolutePath());
      }
      trace("loading " + bridge.getAbsolutePath());
      System.load(bridge.getAbsolutePath());
      loadedFrom = bridge.getAbsolutePath();
      return true;
    } catch (UnsatisfiedLinkError | SecurityException e) {
      record(failures, attempt, e.getMessage());
      return false;
    }
  }

  private static void record(List<String> failures, String attempt, String reason) {
    String line = attempt + ": " + reason;
    trace("failed " + line);
    failures.add(line);
  }

  private static void trace(String step) {
    if (Boolean.getBoolean(TRACE_PROPERTY)) {
      System.err.println("[quiltbind] " + step);
    }
  }
}
