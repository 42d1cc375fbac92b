/**
 * MathSAT 5 for Java: the package {@link org.tamo_vek.velo_zan.solvers.mathsat5} with the
 * peer class of the native bridge and the loader that finds or unpacks it.
 *
 * <p>The module loads native code: start the JVM with
 * {@code --enable-native-access=org.tamo_vek.velo_zan.quiltbind} (JDK 22 and later warn
 * without it, and refuse with {@code --illegal-native-access=deny}).
 */
module org.tamo_vek.velo_zan.quiltbind {
  exports org.tamo_vek.velo_zan.solvers.mathsat5;
}
