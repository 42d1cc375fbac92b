package org.tamo_vek.velo_zan.solvers.mathsat5;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.URISyntaxException;
import java.net.URL;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileTime;
import java.security.CodeSource;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.TimeUnit;

/**
 * Finds and loads libquiltbind.so (and the libmathsat.so it links) so that a user of the jar
 * needs neither java.library.path nor LD_LIBRARY_PATH. The places are tried in a fixed order
 * and the first that loads wins:
 *
 * <ol>
 *   <li>the system property {@code quiltbind.library.path}: a directory holding the
 *       libraries, or the path of libquiltbind.so itself;
 *   <li>the directory of the jar holding this class, then {@code ../lib} relative to it (the
 *       build puts the jar beside the libraries) and {@code ../../lib/<multiarch>/jni} (an
 *       installation keeps the jar in share/java);
 *   <li>{@code System.loadLibrary("quiltbind")}, i.e. java.library.path;
 *   <li>the stripped copies packed into the jar under {@code native/linux-x86_64/}, extracted
 *       into a private directory (under {@code quiltbind.tmpdir} if set, else
 *       {@code java.io.tmpdir}) named by the version and a hash of the libraries, and deleted
 *       again as soon as they are loaded.
 * </ol>
 *
 * <p>libmathsat.so is loaded first by absolute path wherever it lies beside libquiltbind.so,
 * so loading does not depend on the run path surviving a copy. A library found on disk must
 * be of the jar's version (its msat_get_version text names it): a mismatch stops loading with
 * an error naming both. When nothing loads, one UnsatisfiedLinkError lists every attempt and
 * why it failed, led by a plain sentence when a system library (libz3.so.4, libgmp.so.10) is
 * missing or the JVM refuses native access. {@code -Dquiltbind.trace=true} prints each step
 * to stderr.
 *
 * <p>Extraction leaves nothing behind a JVM that is killed: the files live only between
 * extraction and loading, under a lock; a directory left by a JVM killed in that moment has
 * no live lock and is removed by the next extraction.
 */
final class NativeLibraryLoader {
  static final String PATH_PROPERTY = "quiltbind.library.path";
  static final String TMPDIR_PROPERTY = "quiltbind.tmpdir";
  static final String TRACE_PROPERTY = "quiltbind.trace";
  static final String BRIDGE = "libquiltbind.so";
  static final String ENGINE = "libmathsat.so";
  static final String RESOURCE_DIR = "native/linux-x86_64/";
  static final String EXTRACT_PREFIX = "quiltbind-";
  static final String LOCK_FILE = ".lock";
  /** A directory without a lock file is taken as abandoned only after this long. */
  static final long UNLOCKED_GRACE_MILLIS = TimeUnit.MINUTES.toMillis(10);

  private static boolean loaded;
  private static String loadedFrom;

  private NativeLibraryLoader() {}

  /** Refusals that no other place can mend: loading stops at once with this message. */
  private static final class Fatal extends Exception {
    private static final long serialVersionUID = 1L;

    Fatal(String message) {
      super(message);
    }
  }

  /** Loads the library once; later calls return at once. */
  static synchronized void load() {
    if (loaded) {
      return;
    }
    List<String> failures = new ArrayList<>();
    try {
      if (fromProperty(failures) || besideJar(failures) || fromLibraryPath(failures)
          || fromResources(failures)) {
        loaded = true;
        trace("loaded from " + loadedFrom);
        return;
      }
    } catch (Fatal e) {
      throw new UnsatisfiedLinkError(e.getMessage());
    }
    StringBuilder message = new StringBuilder("Cannot load the quiltbind native library");
    String missing = missingSystemLibrary(failures);
    if (missing != null) {
      message.append(": ").append(missing);
    }
    message.append("; tried:");
    for (String failure : failures) {
      message.append(System.lineSeparator()).append("  ").append(failure);
    }
    throw new UnsatisfiedLinkError(message.toString());
  }

  /** Where the library was loaded from (for diagnostics and tests), or null. */
  static synchronized String loadedFrom() {
    return loadedFrom;
  }

  /** The system libraries the engine links, with the Debian package that ships each. */
  private static final String[][] SYSTEM_LIBRARIES = {
    {"libz3.so.4", "libz3-4"}, {"libgmp.so.10", "libgmp10"}, {"libstdc++.so.6", "libstdc++6"},
  };

  /** A plain sentence when a failure was a system library the dynamic linker did not find. */
  static String missingSystemLibrary(List<String> failures) {
    for (String[] library : SYSTEM_LIBRARIES) {
      for (String failure : failures) {
        if (failure.contains(library[0] + ": cannot open shared object file")) {
          return library[0] + " is not installed (on Debian or Ubuntu: apt-get install "
              + library[1] + ")";
        }
      }
    }
    return null;
  }

  private static boolean fromProperty(List<String> failures) throws Fatal {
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

  private static boolean besideJar(List<String> failures) throws Fatal {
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
    File parent = dir.getParentFile();
    if (parent == null) {
      return false;
    }
    File lib = new File(parent, "lib");
    if (fromDirectory(lib, attempt + "/../lib " + lib, failures)) {
      return true;
    }
    // An installation keeps the jar in share/java and the bridge in lib/<multiarch>/jni.
    File prefix = parent.getParentFile();
    String multiarch = multiarch();
    if (prefix == null || multiarch == null) {
      return false;
    }
    File jni = new File(new File(new File(prefix, "lib"), multiarch), "jni");
    return fromDirectory(jni, attempt + "/../../lib/" + multiarch + "/jni " + jni, failures);
  }

  /** Debian's name for the platform's library directory, or null off Linux x86-64/arm64. */
  private static String multiarch() {
    if (!System.getProperty("os.name", "").toLowerCase(Locale.ROOT).contains("linux")) {
      return null;
    }
    switch (System.getProperty("os.arch", "")) {
      case "amd64":
      case "x86_64":
        return "x86_64-linux-gnu";
      case "aarch64":
        return "aarch64-linux-gnu";
      default:
        return null;
    }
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

  private static boolean fromLibraryPath(List<String> failures) throws Fatal {
    String attempt = "System.loadLibrary(\"quiltbind\") with java.library.path="
        + System.getProperty("java.library.path");
    trace("trying " + attempt);
    try {
      System.loadLibrary("quiltbind");
    } catch (UnsatisfiedLinkError | SecurityException e) {
      record(failures, attempt, e.getMessage());
      return false;
    } catch (IllegalCallerException e) {
      throw nativeAccessRefused(e);
    }
    checkVersion("java.library.path");
    loadedFrom = "java.library.path";
    return true;
  }

  private static boolean fromResources(List<String> failures) throws Fatal {
    String attempt = "extraction of " + RESOURCE_DIR + " from the jar";
    if (multiarch() == null || !"x86_64-linux-gnu".equals(multiarch())) {
      record(failures, attempt, "no packed library for " + System.getProperty("os.name") + "/"
          + System.getProperty("os.arch"));
      return false;
    }
    byte[] bridge;
    byte[] engine;
    try {
      bridge = resource(BRIDGE);
      engine = resource(ENGINE);
    } catch (IOException e) {
      record(failures, attempt, "cannot read the packed libraries: " + e);
      return false;
    }
    if (bridge == null) {
      record(failures, attempt, RESOURCE_DIR + BRIDGE + " not among the resources");
      return false;
    }
    String hint = " (set -D" + TMPDIR_PROPERTY + "=<directory> to a writable directory on a"
        + " file system that allows executing code)";
    Path base;
    try {
      String property = System.getProperty(TMPDIR_PROPERTY);
      base = Path.of(property == null || property.isEmpty()
          ? System.getProperty("java.io.tmpdir") : property);
      Files.createDirectories(base);
    } catch (IOException | RuntimeException e) {
      record(failures, attempt, "no temporary directory: " + e + hint);
      return false;
    }
    sweepAbandoned(base);
    String name = EXTRACT_PREFIX + BuildInfo.VERSION + "-" + hash(bridge, engine) + "-";
    Path dir;
    try {
      dir = Files.createTempDirectory(base, name);
    } catch (IOException | RuntimeException e) {
      record(failures, attempt, "cannot create a directory in " + base + ": " + e + hint);
      return false;
    }
    trace("extracting into " + dir);
    // Closing the channel releases the lock that tells sweepers this directory is alive.
    try (FileChannel lockFile = FileChannel.open(dir.resolve(LOCK_FILE),
        StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)) {
      lockFile.lock();
      Path bridgeFile = dir.resolve(BRIDGE);
      if (engine != null) {
        Files.write(dir.resolve(ENGINE), engine, StandardOpenOption.CREATE_NEW);
      } else {
        trace(RESOURCE_DIR + ENGINE + " not packed; relying on the system to find it");
      }
      Files.write(bridgeFile, bridge, StandardOpenOption.CREATE_NEW);
      if (loadPair(dir.toFile(), bridgeFile.toFile(), attempt + " into " + dir, failures)) {
        return true;
      }
      failures.set(failures.size() - 1, failures.get(failures.size() - 1) + hint);
      return false;
    } catch (IOException | RuntimeException e) {
      record(failures, attempt + " into " + dir, e + hint);
      return false;
    } finally {
      // Loaded libraries stay mapped; their files are not needed any more.
      deleteTree(dir);
    }
  }

  private static byte[] resource(String name) throws IOException {
    try (InputStream in = NativeLibraryLoader.class.getResourceAsStream("/" + RESOURCE_DIR
        + name)) {
      if (in == null) {
        return null;
      }
      ByteArrayOutputStream out = new ByteArrayOutputStream(1 << 20);
      in.transferTo(out);
      return out.toByteArray();
    }
  }

  private static String hash(byte[] bridge, byte[] engine) {
    try {
      MessageDigest digest = MessageDigest.getInstance("SHA-256");
      digest.update(bridge);
      if (engine != null) {
        digest.update(engine);
      }
      StringBuilder hex = new StringBuilder();
      for (byte b : digest.digest()) {
        hex.append(String.format("%02x", b & 0xff));
        if (hex.length() == 16) {
          break;
        }
      }
      return hex.toString();
    } catch (NoSuchAlgorithmException e) {
      throw new IllegalStateException("SHA-256 is missing from this JVM", e);
    }
  }

  /**
   * Removes what JVMs killed between extraction and loading left in base: directories of ours
   * whose lock nobody holds, or without a lock file that are older than the grace period.
   */
  private static void sweepAbandoned(Path base) {
    try (DirectoryStream<Path> entries = Files.newDirectoryStream(base, EXTRACT_PREFIX + "*")) {
      for (Path entry : entries) {
        if (Files.isDirectory(entry, LinkOption.NOFOLLOW_LINKS) && abandoned(entry)) {
          trace("removing " + entry + ", left by a JVM that died");
          deleteTree(entry);
        }
      }
    } catch (IOException | RuntimeException e) {
      trace("cannot look for abandoned directories in " + base + ": " + e);
    }
  }

  private static boolean abandoned(Path dir) throws IOException {
    Path lockPath = dir.resolve(LOCK_FILE);
    if (!Files.isRegularFile(lockPath, LinkOption.NOFOLLOW_LINKS)) {
      FileTime modified = Files.getLastModifiedTime(dir, LinkOption.NOFOLLOW_LINKS);
      return System.currentTimeMillis() - modified.toMillis() > UNLOCKED_GRACE_MILLIS;
    }
    try (FileChannel channel = FileChannel.open(lockPath, StandardOpenOption.WRITE,
        LinkOption.NOFOLLOW_LINKS)) {
      FileLock lock = channel.tryLock();
      if (lock == null) {
        return false;
      }
      lock.release();
      return true;
    } catch (OverlappingFileLockException e) {
      return false;
    }
  }

  /** Deletes a directory of regular files (ours), never following a link. */
  private static void deleteTree(Path dir) {
    try (DirectoryStream<Path> entries = Files.newDirectoryStream(dir)) {
      for (Path entry : entries) {
        if (Files.isDirectory(entry, LinkOption.NOFOLLOW_LINKS)) {
          deleteTree(entry);
        } else {
          Files.deleteIfExists(entry);
        }
      }
      Files.deleteIfExists(dir);
    } catch (IOException | RuntimeException e) {
      trace("cannot delete " + dir + ": " + e);
    }
  }

  private static boolean fromDirectory(File dir, String attempt, List<String> failures)
      throws Fatal {
    File bridge = new File(dir, BRIDGE);
    if (!bridge.isFile()) {
      record(failures, attempt, "no " + BRIDGE + " there");
      return false;
    }
    return loadPair(dir, bridge, attempt, failures);
  }

  /** Loads libmathsat.so of dir when there is one, then the bridge, both by absolute path. */
  private static boolean loadPair(File dir, File bridge, String attempt, List<String> failures)
      throws Fatal {
    File engine = new File(dir, ENGINE);
    trace("trying " + attempt + ": " + bridge);
    try {
      if (engine.isFile()) {
        trace("loading " + engine.getAbsolutePath());
        System.load(engine.getAbsolutePath());
      }
      trace("loading " + bridge.getAbsolutePath());
      System.load(bridge.getAbsolutePath());
    } catch (UnsatisfiedLinkError | SecurityException e) {
      record(failures, attempt, e.getMessage());
      return false;
    } catch (IllegalCallerException e) {
      throw nativeAccessRefused(e);
    }
    checkVersion(bridge.getAbsolutePath());
    loadedFrom = bridge.getAbsolutePath();
    return true;
  }

  /**
   * Refuses a library of another quiltbind version than the jar's. An engine that is not
   * quiltbind's own (an installed MathSAT) names no quiltbind version and is taken as it is.
   */
  private static void checkVersion(String from) throws Fatal {
    String text = Mathsat5NativeApi.msat_get_version();
    String marker = "(quiltbind ";
    int at = text == null ? -1 : text.indexOf(marker);
    if (at < 0) {
      trace("the engine names no quiltbind version: " + text);
      return;
    }
    int end = text.indexOf(' ', at + marker.length());
    String found = text.substring(at + marker.length(), end < 0 ? text.length() : end);
    if (!found.equals(BuildInfo.VERSION)) {
      throw new Fatal("The quiltbind native library loaded from " + from + " is version "
          + found + ", but the jar is version " + BuildInfo.VERSION + ": put the libraries of"
          + " the same build beside the jar, or remove the old ones from that place");
    }
  }

  private static Fatal nativeAccessRefused(IllegalCallerException e) {
    Module module = NativeLibraryLoader.class.getModule();
    String name = module.isNamed() ? module.getName() : "ALL-UNNAMED";
    return new Fatal("The JVM refuses native access to " + (module.isNamed() ? "module "
        + name : "the class path") + ", so the quiltbind native library cannot be loaded:"
        + " start java with --enable-native-access=" + name + " (" + e.getMessage() + ")");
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
