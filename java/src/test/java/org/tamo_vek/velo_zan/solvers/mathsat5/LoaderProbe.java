package org.tamo_vek.velo_zan.solvers.mathsat5;

import java.io.IOException;

/**
 * Run in a child JVM by LoaderTest: loads the bridge the way a user's program would, makes
 * one real call and prints where the library came from. With the argument {@code wait} it
 * then prints {@code ready} and blocks until its standard input closes, so that the test can
 * look at the disk while the JVM lives and then kill it.
 */
public final class LoaderProbe {
  private LoaderProbe() {}

  public static void main(String[] args) throws IOException {
    try {
      long cfg = Mathsat5NativeApi.msat_create_config();
      long env = Mathsat5NativeApi.msat_create_env(cfg);
      long t = Mathsat5NativeApi.msat_make_true(env);
      System.out.println("true-is-true " + Mathsat5NativeApi.msat_term_is_true(env, t));
      Mathsat5NativeApi.msat_destroy_env(env);
      Mathsat5NativeApi.msat_destroy_config(cfg);
      System.out.println("loaded-from " + NativeLibraryLoader.loadedFrom());
    } catch (UnsatisfiedLinkError e) {
      System.out.println("link-error " + e.getMessage());
      System.exit(3);
    }
    if (args.length > 0 && args[0].equals("wait")) {
      System.out.println("ready");
      System.out.flush();
      while (System.in.read() >= 0) {
        // nothing: the test kills this JVM
      }
    }
  }
}
