package android.content;

/** Stand-in for the platform's application context. */
public class Context {}
