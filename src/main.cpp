int main()
{
    return 101;
}
